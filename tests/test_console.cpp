// SPDX-License-Identifier: GPL-2.0-or-later
// The console services over the headless host: waits, keys, the clock and
// generator, the flush before every wait, the mouse driver's calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/headless/host.hpp"

using namespace cp857::literals;
namespace con = console;

namespace {

// The program under test, as a plain function the way programs are.
std::vector<int>* got = nullptr;
void read_five_keys() {
    for (int i = 0; i < 5; ++i) got->push_back(con::getch());
}

} // namespace

TEST(Console, ExtendedKeysGiveZeroThenTheirScanCode) {
    con::headless_host h;
    h.input_at(0, std::string(con::term::up) + "a" + std::string(con::term::down) + "\r");
    std::vector<int> keys;
    got = &keys;
    EXPECT_TRUE(con::run(h, read_five_keys));
    EXPECT_EQ(keys, (std::vector<int>{0, 72, 'a', 0, 80}));
}

TEST(Console, TheSecondCodeWaitsForTheNextGetch) {
    con::headless_host h;
    h.input_at(100, std::string(con::term::right));
    h.input_at(3'600'000, ""); // something still to come: the last kbhit finds nothing and returns
    const bool finished = con::run(h, [] {
        EXPECT_EQ(con::getch(), 0);
        con::delay(500);
        EXPECT_EQ(con::kbhit(), 1); // still waiting after the delay
        EXPECT_EQ(con::getch(), 77);
        EXPECT_EQ(con::kbhit(), 0);
    });
    EXPECT_TRUE(finished);
}

TEST(Console, KeysTypedDuringADelayQueueUp) {
    con::headless_host h;
    h.input_at(10, "x");
    h.input_at(20, "y");
    const bool finished = con::run(h, [] {
        con::delay(1000);
        EXPECT_EQ(con::kbhit(), 1);
        EXPECT_EQ(con::getch(), 'x');
        EXPECT_EQ(con::getch(), 'y');
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(h.now_ms(), 1000); // the keys were there: no wait after the delay
}

TEST(Console, DelaysAdvanceTheVirtualClockExactlyAndAreLogged) {
    con::headless_host h;
    const bool finished = con::run(h, [] {
        con::delay(30);
        con::delay(0);
        con::delay(250);
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(h.now_ms(), 280);
    EXPECT_EQ(h.delays(), (std::vector<int>{30, 0, 250}));
}

TEST(Console, GetchWithNothingLeftEndsTheScriptedRun) {
    con::headless_host h;
    h.input_at(5, "q");
    bool after = false;
    static bool* reached = nullptr;
    reached = &after;
    EXPECT_FALSE(con::run(h, [] {
        con::getch();
        con::getch();
        *reached = true;
    }));
    EXPECT_FALSE(after);
    ASSERT_EQ(h.waits().size(), 2U);
    EXPECT_EQ(h.waits()[0].kind, con::wait_kind::getch);
}

TEST(Console, WhatIsDrawnBeforeAWaitIsShownDuringIt) {
    con::headless_host::options o;
    o.keep_frames = true;
    con::headless_host h(o);
    const bool finished = con::run(h, [] {
        con::gotoxy(3, 2);
        con::textcolor(14);
        con::cprintf("Çıkış %d"_cp, -5);
        con::delay(10);
        con::delay(10); // nothing new: no second frame
        con::printf("!"_cp);
        con::delay(10);
    });
    EXPECT_TRUE(finished);
    ASSERT_EQ(h.kept_frames().size(), 2U);
    const auto& f = h.kept_frames()[0];
    EXPECT_EQ(f.cells[80 + 2].ch, 0x80); // Ç at (3, 2)
    EXPECT_EQ(f.cells[80 + 2].attr, 0x0E);
    EXPECT_EQ(f.cells[80 + 8].ch, '-'); // (9, 2)
    EXPECT_EQ(f.cells[80 + 9].ch, '5');
    EXPECT_EQ(h.kept_frames()[1].cells[80 + 10].ch, '!');
    EXPECT_EQ(h.kept_frames()[1].cells[80 + 10].attr, 0x07); // printf kept the cell's colours
}

// A resize, or anything else that loses the picture on the terminal, ends
// the wait going on; the session then draws the frame whole, though the
// model did not change, and the wait goes on to its end.
TEST(Console, ALostPictureIsDrawnWholeAtTheNextFlush) {
    struct resize_case {
        const char* name;
        con::shape size;
    };
    for (const resize_case& c : {resize_case{"larger", {100, 40}}, resize_case{"the same size", {80, 50}}}) {
        SCOPED_TRACE(c.name);
        con::headless_host::options o;
        o.keep_frames = true;
        con::headless_host h(o);
        h.resize_at(300, c.size);
        h.resize_at(1500, c.size);
        h.input_at(2000, "x");
        const bool finished = con::run(h, [] {
            con::textmode(3);
            con::gotoxy(5, 5);
            con::cprintf("Oyun"_cp);
            con::delay(1000); // the first resize comes in here
            con::getch();     // and the second here
        });
        EXPECT_TRUE(finished);
        EXPECT_EQ(h.now_ms(), 2000);
        ASSERT_EQ(h.kept_frames().size(), 3U);
        const auto& f = h.kept_frames();
        EXPECT_FALSE(f[0].redraw_all);
        EXPECT_TRUE(f[1].redraw_all);
        EXPECT_TRUE(f[2].redraw_all);
        EXPECT_EQ(f[2].cells[4 * 80 + 4].ch, 'O');
        // Drawn whole: the terminal is cleared and the text is written again.
        EXPECT_NE(h.last_render().find("\x1b[2J"), std::string::npos) << h.last_render();
        EXPECT_NE(h.last_render().find("Oyun"), std::string::npos);
    }
}

// Too small a terminal shows the notice; grown back, the picture returns whole.
TEST(Console, AResizeBelowTheModeShowsTheNoticeThenThePicture) {
    con::headless_host h;
    h.resize_at(100, {60, 20});
    h.resize_at(200, {80, 25});
    const bool finished = con::run(h, [] {
        con::textmode(3);
        con::cprintf("Oyun"_cp);
        con::delay(300);
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(h.frames_shown(), 3U); // the first frame, the notice, the picture again
    EXPECT_NE(h.last_render().find("\x1b[2J"), std::string::npos);
    EXPECT_NE(h.last_render().find("Oyun"), std::string::npos);
}

TEST(Console, TheGeneratorIsTheSeededLinearCongruence) {
    con::headless_host h;
    const bool finished = con::run(h, [] {
        con::srand(1);
        // state = state * 22695477 + 1, bits 16 to 30
        EXPECT_EQ(con::rand(), 346);
        EXPECT_EQ(con::rand(), 130);
        EXPECT_EQ(con::rand(), 10982);
        con::srand(0x12345u); // only the low 16 bits seed
        const int a = con::rand();
        con::srand(0x2345u);
        EXPECT_EQ(con::rand(), a);
        for (int i = 0; i < 1000; ++i) {
            const int r = con::rand();
            ASSERT_GE(r, 0);
            ASSERT_LE(r, 32767);
        }
    });
    EXPECT_TRUE(finished);
}

TEST(Console, TimeReadsTheWallClockInSeconds) {
    con::headless_host::options o;
    o.wall_start = 1'700'000'000;
    con::headless_host h(o);
    const bool finished = con::run(h, [] {
        EXPECT_EQ(con::time(), 1'700'000'000);
        con::delay(2500);
        EXPECT_EQ(con::time(), 1'700'000'002);
    });
    EXPECT_TRUE(finished);
}

TEST(Console, TheKeyQueueIsBoundedAndDropsWhatDoesNotFit) {
    con::key_queue q;
    con::input_event up;
    up.code = 0;
    up.scan = 72;
    for (int i = 0; i < 100; ++i) q.push(up);
    EXPECT_EQ(q.size(), con::key_queue::capacity);
    con::input_event a;
    a.code = 'a';
    q.push(a); // full: dropped whole
    EXPECT_EQ(q.size(), con::key_queue::capacity);
    q.pop();
    q.push(up); // one slot left: a two-code key is dropped, never split
    EXPECT_EQ(q.size(), con::key_queue::capacity - 1);
    q.push(a);
    EXPECT_EQ(q.size(), con::key_queue::capacity);
}

// A burst of 100 arrows in one read while the program waits for keys: the
// queue holds 32, the rest are decoded as the program takes keys, none lost.
namespace {
int arrows_read = 0;
void read_arrows_then_enter() {
    while (con::getch() == 0) {
        if (con::getch() == 80) ++arrows_read;
    }
}
} // namespace

TEST(Console, ABurstOfKeysLargerThanTheQueueLosesNoneWhileTheProgramReadsThem) {
    con::headless_host h;
    std::string burst;
    for (int i = 0; i < 100; ++i) burst += con::term::down;
    h.input_at(0, burst + "\r");
    arrows_read = 0;
    EXPECT_TRUE(con::run(h, read_arrows_then_enter));
    EXPECT_EQ(arrows_read, 100);
}

// A program that reads no keys (the drawing program) still gets the mouse
// reports behind a burst of keys; the keys that do not fit are dropped.
TEST(Console, KeysNobodyTakesDoNotHoldUpTheMouse) {
    con::headless_host h;
    h.input_at(0, std::string(200, 'a') + con::term::sgr_press(0, 10, 10));
    h.input_at(3'600'000, ""); // something still to come: a mouse read may wait
    std::uint16_t held = 0;
    con::run(
        h, [] {},
        [&](con::session& s) {
            s.model.textmode(64);
            con::int33({.ax = 0});
            for (int pass = 0; pass < 3; ++pass) held = con::int33({.ax = 3}).bx;
            EXPECT_EQ(s.keys.size(), con::key_queue::capacity);
        });
    EXPECT_EQ(held, 1);
}

// The round goes out through the host and its answers come back through
// the session's one input path: keys typed around them queue up. Its first
// step is the device attributes alone (a headless host asks nothing of its
// own); only their answer brings the mouse question, ended by them again;
// and a terminal that answers neither within the round's second is
// judged by its type.
namespace {
struct asked_mouse {
    bool present = false;
    std::int64_t answered_ms = -1;
    std::string keys;
};
asked_mouse* asked = nullptr;
void reset_mouse_twice_then_read_keys() {
    asked->present = con::int33({.ax = 0}).ax == 0xFFFF;
    asked->answered_ms = con::active().io.time.now_us() / 1000;
    con::int33({.ax = 0}); // asked once only
    while (con::kbhit() != 0) asked->keys += static_cast<char>(con::getch());
}
} // namespace

TEST(Console, TheMouseQuestionIsAnsweredThroughTheSessionInput) {
    const std::string both = "\x1b[c" + std::string(con::mouse_question) + "\x1b[c";
    struct row {
        const char* first;  // at 5 ms; nullptr: never answered
        const char* second; // at 10 ms; nullptr: nothing
        bool by_type;       // what the host finds without a DECRQM answer
        bool present;
        std::int64_t answered_ms;
        std::string_view keys;
        bool mouse_asked;
    };
    const row table[] = {
        {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", "\x1b[?1000;2$y\x1b[?64;1;2c", false, true, 10, "", true},
        {"a\x1b[?6cb", "\x1b[?1000;1$yc\x1b[?6c", false, true, 10, "abc", true},
        {"\x1b[?6c", "\x1b[?1000;0$y", true, false, 1000, "", true},
        {"\x1b[?62;22c", "\x1b[?62;22c", true, true, 10, "", true},
        {"\x1b[?62;22c", "\x1b[?62;22c", false, false, 10, "", true},
        {"\x1b[?6c", "\x1b[?2004;2$y\x1b[?1000;4$y", true, false, 1000, "", true},
        {"\x1b[Ax", nullptr, true, true, 1000, std::string_view("\0Hx", 3), false},
        {nullptr, nullptr, true, true, 1000, "", false},
        {nullptr, nullptr, false, false, 1000, "", false},
    };
    for (const row& t : table) {
        SCOPED_TRACE(t.first != nullptr ? t.first : "no answer");
        con::headless_host::options o;
        o.ask_mouse = true;
        o.mouse = t.by_type;
        con::headless_host h(o);
        if (t.first != nullptr) h.input_at(5, t.first);
        if (t.second != nullptr) h.input_at(10, t.second);
        h.input_at(3'600'000, ""); // something still to come: the last kbhit finds nothing and returns
        asked_mouse got;
        asked = &got;
        EXPECT_TRUE(con::run(h, reset_mouse_twice_then_read_keys));
        EXPECT_EQ(h.sent(), t.mouse_asked ? both : "\x1b[c");
        EXPECT_EQ(got.present, t.present);
        EXPECT_EQ(got.answered_ms, t.answered_ms);
        EXPECT_EQ(got.keys, t.keys);
    }
}

// Zero-wait looks that find nothing stand for the next ones for a while, so
// a polling loop does not ask the terminal thousands of times a pass. The
// session keeps that pause on any host's clock; on the headless host's, which
// stands still through a pass, the pause is off unless a test sets it.
namespace {
std::vector<std::uint16_t>* polled = nullptr;
void poll_left_button_three_times() {
    con::int33({.ax = 0});
    for (int i = 0; i < 3; ++i) polled->push_back(con::int33({.ax = 5, .bx = 0}).ax);
}
} // namespace

TEST(Console, ZeroWaitLooksPauseAfterOneFoundNothing) {
    for (const std::int64_t pause : {std::int64_t{0}, con::session::look_again_us}) {
        SCOPED_TRACE(pause);
        con::headless_host::options o;
        o.look_again_us = pause;
        con::headless_host h(o);
        h.input_after_call(5, 2, con::term::sgr_press(0, 10, 10));
        std::vector<std::uint16_t> got;
        polled = &got;
        EXPECT_TRUE(con::run(h, poll_left_button_three_times));
        // The first look found nothing at virtual 0; the press, there from
        // the second call on, is read at once, or not within the pause.
        EXPECT_EQ(got,
                  (pause == 0 ? std::vector<std::uint16_t>{0, 1, 1} : std::vector<std::uint16_t>{0, 0, 0}));
    }
}

// A host that keeps an input flag, as the page does, is not called by a
// button poll while the flag is down, but for every 1,024th; a poll looks
// while the flag is up, while bytes read wait to be decoded and while an
// escape waits for its timeout. The reset and the position read always look.
namespace {
class flagging_host final : public con::display, public con::clock, public con::input_source {
public:
    int flag = 0;
    bool has_flag = true;
    std::string ready;
    int reads = 0;
    void present(const con::frame& /*f*/) override {}
    bool picture_lost() override { return false; }
    con::input_got read(con::input_room room, std::int64_t /*timeout_us*/,
                        con::read_reason /*why*/) override {
        ++reads;
        const std::size_t n = std::min(room.bytes.size(), ready.size());
        std::copy_n(ready.begin(), n, room.bytes.begin());
        ready.erase(0, n);
        flag = ready.empty() ? 0 : 1;
        return {.bytes = n};
    }
    std::int64_t now_us() override { return 0; }
    std::int64_t wall_seconds() override { return 0; }
    bool mouse_present() override { return true; }
    const int* input_waiting() override { return has_flag ? &flag : nullptr; }
};
} // namespace

TEST(Console, QuietButtonPollsSkipTheHostWhileItsInputFlagIsDown) {
    struct row {
        const char* what;
        bool has_flag;
        std::string before; // read by the position read before the polls
        int flag;           // then the flag, with `waiting` behind it
        std::string waiting;
        int reads; // by 2,048 polls
    };
    const std::vector<row> rows = {
        {"no flag: every poll reads", false, "", 0, "", 2048},
        {"flag down: one in 1,024", true, "", 0, "", 2},
        {"flag up: the first poll takes the bytes", true, "", 1, "k", 2},
        {"an escape waits for its timeout", true, "\x1b", 0, "", 2048},
    };
    for (const row& t : rows) {
        SCOPED_TRACE(t.what);
        flagging_host h;
        h.has_flag = t.has_flag;
        con::session s(h, 0);
        con::int33({.ax = 0});
        h.ready = t.before;
        con::int33({.ax = 3});
        h.flag = t.flag;
        h.ready = t.waiting;
        const int before = h.reads;
        con::int33({.ax = 5, .bx = 0});
        EXPECT_EQ(s.keys.empty(), t.waiting.empty()) << "taken by the first poll";
        for (int i = 1; i < 2048; ++i) con::int33({.ax = 5, .bx = 0});
        EXPECT_EQ(h.reads - before, t.reads);
    }
}

// The host's own questions open the round, before the mouse question,
// or, in a program that never asks about the mouse, after its first
// picture, where nothing waits for them; the device attributes end each
// step, and the answers reach the host.
TEST(Console, TheHostsQuestionsGoInTheOneRound) {
    // DA2, XTVERSION and DA1, then a key.
    const std::string answers = "\x1b[>41;379;0c\x1bP>|XTerm(379)\x1b\\\x1b[?64;1ck";
    // The mouse question after the first answers, in a step of its own.
    const std::string mouse_step = std::string(con::mouse_question) + "\x1b[c";
    struct row {
        bool mouse_program;
        std::string questions;
        std::string sent;
        std::size_t answers; // reaching the host
    };
    const row table[] = {
        {true, "Q", "Q\x1b[c" + mouse_step, 3},
        {false, "Q", "Q\x1b[c", 3},
        {false, "", "", 0}, // nothing to ask: no round, no wait
        {true, "", "\x1b[c" + mouse_step, 3},
    };
    for (const row& t : table) {
        SCOPED_TRACE(t.sent);
        con::headless_host::options o;
        o.ask_mouse = true;
        o.questions = t.questions;
        con::headless_host h(o);
        h.input_at(2, answers);
        h.input_at(3'600'000, ""); // something still to come: the last kbhit finds nothing and returns
        static std::string* keys = nullptr;
        static std::int64_t* delayed_to_ms = nullptr;
        std::string got;
        std::int64_t delay_end_ms = -1;
        keys = &got;
        delayed_to_ms = &delay_end_ms;
        if (t.mouse_program) {
            const bool finished = con::run(h, [] {
                con::int33({0, 0, 0, 0});
                con::int33({0, 0, 0, 0}); // a second reset asks nothing
                while (con::kbhit() != 0) *keys += static_cast<char>(con::getch());
            });
            EXPECT_TRUE(finished);
        } else {
            const bool finished = con::run(h, [] {
                con::textmode(3);
                con::delay(10); // the first picture is shown before the wait
                *delayed_to_ms = con::active().io.time.now_us() / 1000;
                while (con::kbhit() != 0) *keys += static_cast<char>(con::getch());
            });
            EXPECT_TRUE(finished);
        }
        EXPECT_EQ(h.sent(), t.sent);
        EXPECT_EQ(h.rounds(), 1);
        if (!t.mouse_program) {
            EXPECT_EQ(delay_end_ms, 10) << "the game's own delay only: nothing waits for the answers";
        }
        EXPECT_EQ(h.answered().size(), t.questions.empty() && !t.mouse_program ? 0U : t.answers);
        EXPECT_EQ(got, "k");
    }
}

TEST(Console, MouseServicesAreCountedAndAbsenceIsRemembered) {
    con::headless_host::options o;
    o.mouse = false;
    con::headless_host h(o);
    bool missing = false;
    static bool* out = nullptr;
    out = &missing;
    const bool finished = con::run(h, [] {
        const con::registers r = con::int33({0, 0, 0, 0});
        EXPECT_NE(r.ax, 0xFFFF);
        *out = con::active().mouse_missing;
    });
    EXPECT_TRUE(finished);
    EXPECT_TRUE(missing);
    EXPECT_EQ(h.mouse_calls(0), 1U);
}

TEST(Console, AnIdleMousePollWaitsForTheNextReport) {
    con::headless_host h;
    h.input_at(400, con::term::sgr_move(13, 9));
    static std::vector<con::registers>* seen = nullptr;
    std::vector<con::registers> answers;
    seen = &answers;
    const bool finished = con::run(h, [] {
        con::textmode(64);
        con::int33({0, 0, 0, 0});
        con::int33({1, 0, 0, 0});
        for (int pass = 0; pass < 3; ++pass) seen->push_back(con::int33({3, 0, 0, 0}));
    });
    EXPECT_FALSE(finished);
    // The first read answers at once (the reset put the mouse in the middle of
    // the screen); the second found nothing new and waited for the report at
    // 400 ms; the third waited on a script with nothing left, which ends the run.
    ASSERT_EQ(answers.size(), 2U);
    EXPECT_EQ(answers[0].cx >> 3, 40);
    EXPECT_EQ(answers[1].cx >> 3, 12);
    EXPECT_EQ(answers[1].dx >> 3, 8);
    EXPECT_EQ(h.now_ms(), 400);
    EXPECT_EQ(h.mouse_calls(3), 3U);
}

// The page's pointer comes in pixels: the program's position read gives the
// driver's unit under the pixel, and its cell is that shifted by 3, as on
// the PC. The same bytes from a terminal are a cell, clamped to the screen.
TEST(Console, APixelReportGivesThePositionOfThatPixel) {
    static std::vector<con::registers>* seen = nullptr;
    for (const bool in_pixels : {true, false}) {
        con::headless_host::options o;
        o.pointer_in_pixels = in_pixels;
        con::headless_host h(o);
        h.input_at(100, con::term::sgr_press(0, 101, 68));
        std::vector<con::registers> answers;
        seen = &answers;
        const bool finished = con::run(h, [] {
            con::textmode(64);
            con::int33({0, 0, 0, 0});
            for (int pass = 0; pass < 2; ++pass) seen->push_back(con::int33({3, 0, 0, 0}));
        });
        EXPECT_TRUE(finished);
        ASSERT_EQ(answers.size(), 2U) << in_pixels;
        const con::registers& r = answers[1];
        EXPECT_EQ(r.bx, 1) << in_pixels;
        EXPECT_EQ(r.cx, in_pixels ? 100 : 632);
        EXPECT_EQ(r.dx, in_pixels ? 67 : 392);
        EXPECT_EQ(r.cx >> 3, in_pixels ? 12 : 79);
        EXPECT_EQ(r.dx >> 3, in_pixels ? 8 : 49);
    }
}

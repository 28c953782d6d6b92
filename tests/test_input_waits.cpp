// SPDX-License-Identifier: GPL-2.0-or-later
// How long the session waits on the terminal: for the rest of a key or a
// mouse report whose bytes a slow link cut apart, for a lone Esc, and in a
// loop that does nothing but poll the keyboard. All on the headless host's
// virtual clock, through the console services the programs call.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/headless/host.hpp"

using namespace cp857::literals;
namespace con = console;

namespace {

// What the program below saw, in order, with the virtual time it saw it.
struct seen {
    std::vector<std::string> events;
    std::vector<std::int64_t> at_ms;
};
seen* record = nullptr;
con::headless_host* clock_of = nullptr;

void note(std::string what) {
    record->events.push_back(std::move(what));
    record->at_ms.push_back(clock_of->now_ms());
}

// A program that reads everything: each key, and each change of the mouse
// driver's buttons or position, until its input runs out.
void read_everything() {
    con::int33({.ax = 0});
    con::registers last = con::int33({.ax = 3});
    for (;;) {
        while (con::kbhit() != 0) {
            const int c = con::getch();
            note(c == 0 ? "ext " + std::to_string(con::getch()) : "key " + std::to_string(c));
        }
        const con::registers r = con::int33({.ax = 3});
        if (r.bx != last.bx || r.cx != last.cx || r.dx != last.dx)
            note("mouse " + std::to_string(r.cx / 8 + 1) + "," + std::to_string(r.dx / 8 + 1) + " b" +
                 std::to_string(r.bx));
        last = r;
    }
}

// The bytes `parts` at the virtual times `ms`, read by read_everything.
seen run_script(const std::vector<std::pair<std::int64_t, std::string>>& parts) {
    con::headless_host h;
    for (const auto& [ms, bytes] : parts) h.input_at(ms, bytes);
    seen s;
    record = &s;
    clock_of = &h;
    EXPECT_FALSE(con::run(h, read_everything)) << "the program reads until its input runs out";
    return s;
}

struct split_case {
    const char* what;
    std::string bytes;
    std::vector<std::string> expected;
};

const std::vector<split_case> split_cases = {
    {"Up", "\x1b[A", {"ext 72"}},
    {"F1, SS3", "\x1bOP", {"ext 59"}},
    {"Ctrl-Up", "\x1b[1;5A", {"ext 72"}},
    {"Delete", "\x1b[3~", {"ext 83"}},
    {"F1 on the linux console", "\x1b[[A", {"ext 59"}},
    {"keypad Enter, application mode", "\x1bOM", {"key 13"}},
    {"an SGR press", "\x1b[<0;3;5M", {"mouse 3,5 b1"}},
    {"an SGR press far out", "\x1b[<0;71;24M", {"mouse 71,24 b1"}},
    {"a legacy press", "\x1b[M !%", {"mouse 1,5 b1"}},
    {"a UTF-8 letter", "\xC3\xA7", {"key 135"}}, // ç, CP857 87h
};

} // namespace

// Cut after its introducer, anywhere, a sequence waits for its end: a pause
// of 50 ms or half a second still gives the same event, once.
TEST(InputWaits, ASequenceSplitByAPauseIsStillOneEvent) {
    for (const split_case& c : split_cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(run_script({{100, c.bytes}}).events, c.expected) << "whole";
        // Split after the introducer: after "Esc [" or "Esc O", or after a
        // UTF-8 lead byte.
        const std::size_t first = c.bytes[0] == '\x1b' ? 2 : 1;
        for (std::size_t k = first; k < c.bytes.size(); ++k) {
            for (const std::int64_t pause : {50, 500, 990}) {
                SCOPED_TRACE("split at " + std::to_string(k) + " by " + std::to_string(pause) + " ms");
                const seen s = run_script({{100, c.bytes.substr(0, k)}, {100 + pause, c.bytes.substr(k)}});
                EXPECT_EQ(s.events, c.expected);
                EXPECT_EQ(s.at_ms, std::vector<std::int64_t>(c.expected.size(), 100 + pause))
                    << "taken at once";
            }
        }
    }
}

// Right after the Esc, only a short pause keeps the sequence: a longer one
// makes it the Esc key, as it must be for the key to work at all.
TEST(InputWaits, AfterALoneEscOnlyAShortPauseCounts) {
    EXPECT_EQ(run_script({{0, "\x1b"}, {20, "[A"}}).events, (std::vector<std::string>{"ext 72"}));
    EXPECT_EQ(run_script({{0, "\x1b"}, {30, "[A"}}).events,
              (std::vector<std::string>{"key 27", "key 91", "key 65"}));
}

TEST(InputWaits, ALoneEscIsTheEscKeyAfter25Ms) {
    const seen s = run_script({{100, "\x1b"}});
    EXPECT_EQ(s.events, (std::vector<std::string>{"key 27"}));
    EXPECT_EQ(s.at_ms, (std::vector<std::int64_t>{125}));
    // Typed twice, each its own key.
    EXPECT_EQ(run_script({{100, "\x1b"}, {300, "\x1b"}}).at_ms, (std::vector<std::int64_t>{125, 325}));
}

// A second with no byte ends the wait, though nothing more comes: an
// introducer alone was Alt and its key, Esc and the byte; a sequence begun
// further is dropped. What comes later is read as typed.
TEST(InputWaits, APauseBeyondASecondDropsTheStartAndReadsTheRestAfresh) {
    const seen arrow = run_script({{0, "\x1b["}, {1'500, "A"}, {1'600, "\x1b[B"}});
    EXPECT_EQ(arrow.events, (std::vector<std::string>{"key 27", "key 91", "key 65", "ext 80"}));
    EXPECT_EQ(arrow.at_ms, (std::vector<std::int64_t>{1'000, 1'000, 1'500, 1'600}));
    const seen alone = run_script({{0, "\x1bO"}});
    EXPECT_EQ(alone.events, (std::vector<std::string>{"key 27", "key 79"}));
    EXPECT_EQ(alone.at_ms, (std::vector<std::int64_t>{1'000, 1'000})) << "time ends the wait";
    const seen press = run_script({{0, "\x1b[<0;3"}, {1'001, ";5M"}});
    EXPECT_EQ(press.events, (std::vector<std::string>{"key 59", "key 53", "key 77"}));
}

// Esc and the letter that opens a string (Alt-P, Alt-]) are keys typed when
// no answer is owed: they keep the short wait, so the keys typed after them
// are not swallowed for a second, and come out as Esc and the letter.
TEST(InputWaits, AStringWaitsLongOnlyForAnAnswer) {
    const seen p = run_script({{0, "\x1bP"}, {50, "x"}});
    EXPECT_EQ(p.events, (std::vector<std::string>{"key 27", "key 80", "key 120"}));
    EXPECT_EQ(p.at_ms, (std::vector<std::int64_t>{25, 25, 50}));
    EXPECT_EQ(run_script({{0, "\x1b]"}, {50, "x"}}).events,
              (std::vector<std::string>{"key 27", "key 93", "key 120"}));

    // An answer cut by half a second while it is owed is still an answer:
    // none of it turns into keys.
    con::headless_host::options o;
    o.questions = "\x1b[>q";
    con::headless_host h(o);
    h.input_at(20, "\x1bP>|XTe");
    h.input_at(520, "rm(379)\x1b\\\x1b[?64;1c");
    static std::string keys;
    keys.clear();
    ASSERT_FALSE(con::run(h, [] {
        con::textmode(3);
        for (;;)
            if (con::kbhit() != 0) keys += static_cast<char>(con::getch());
    }));
    EXPECT_EQ(h.sent(), "\x1b[>q\x1b[c");
    EXPECT_EQ(keys, "");
    EXPECT_EQ(h.answered(),
              (std::vector<con::reply_kind>{con::reply_kind::version, con::reply_kind::primary_attributes}))
        << "within the round's second both reach the host";
}

// --- the keyboard poll --------------------------------------------------------

namespace {

std::vector<std::int64_t> input_waits_ms(const con::headless_host& h) {
    std::vector<std::int64_t> out;
    for (const auto& r : h.reads())
        if (r.why == con::read_reason::input) out.push_back(r.timeout_us / 1000);
    return out;
}

con::headless_host logging_host() {
    con::headless_host::options o;
    o.log_reads = true;
    return con::headless_host(o);
}

} // namespace

// A loop that only polls sleeps from its second poll on until input comes;
// a key ends the sleep it comes in, and the poll after it is short again.
// What each poll says is what it said when every poll waited 10 ms: no key
// until the key's time, then the key.
TEST(InputWaits, AnIdlePollSleepsUntilInput) {
    con::headless_host h = logging_host();
    h.input_at(1'234, "a");
    h.input_at(3'000, "b");
    static con::headless_host* host = nullptr;
    static std::vector<std::int64_t> keys_at;
    host = &h;
    keys_at.clear();
    ASSERT_FALSE(con::run(h, [] {
        con::textmode(3);
        for (;;) {
            if (con::kbhit() == 0) continue;
            con::getch();
            keys_at.push_back(host->now_ms());
        }
    }));
    EXPECT_EQ(keys_at, (std::vector<std::int64_t>{1'234, 3'000})) << "each key taken as it comes";
    struct read_seen {
        std::int64_t at_ms, timeout_ms, end_ms;
        std::size_t bytes;
        bool operator==(const read_seen&) const = default;
    };
    std::vector<read_seen> got;
    for (const auto& r : h.reads())
        got.push_back({r.at_us / 1000, std::min<std::int64_t>(r.timeout_us / 1000, 3'600'000),
                       r.end_us / 1000, r.bytes});
    const std::vector<read_seen> expected = {
        {0, 10, 10, 0},               // the first poll after the picture: the short wait
        {10, 3'600'000, 1'234, 1},    // nothing between: a sleep, ended by the key
        {1'234, 10, 1'244, 0},        // getch took it: the next poll is short again
        {1'244, 3'600'000, 3'000, 1}, // and the one after it sleeps; the script ends after it
    };
    EXPECT_EQ(got, expected);
}

// A loop that reads the clock between its polls may be waiting for a time
// of its own: each poll keeps the short wait.
TEST(InputWaits, ReadingTheClockBetweenPollsKeepsTheShortWait) {
    con::headless_host h = logging_host();
    static long seconds_seen = 0;
    h.input_at(10'000, "z"); // never read: the loop ends first
    ASSERT_TRUE(con::run(h, [] {
        con::textmode(3);
        const long start = con::time();
        while (con::time() - start < 2)
            if (con::kbhit() != 0) con::getch();
        seconds_seen = con::time() - start;
    }));
    EXPECT_EQ(seconds_seen, 2);
    const std::vector<std::int64_t> waits = input_waits_ms(h);
    ASSERT_FALSE(waits.empty());
    EXPECT_EQ(waits, std::vector<std::int64_t>(waits.size(), 10));
    EXPECT_LE(h.now_ms(), 2'010) << "the loop ends within a poll of its second";
}

// A loop that draws between its polls, or waits on the clock, is not idle:
// every poll keeps the short wait, and the loop's pace is unchanged.
TEST(InputWaits, DrawingOrDelaysBetweenPollsKeepTheShortWait) {
    struct loop {
        const char* what;
        void (*program)();
        std::int64_t ends_ms;
    };
    const loop loops[] = {
        {"draws each poll",
         [] {
             con::textmode(3);
             for (int i = 0; i < 100; ++i) {
                 con::gotoxy(1 + i % 40, 1);
                 con::cprintf("*"_cp);
                 con::textcolor(1 + i % 15);
                 con::kbhit();
             }
         },
         1'000},
        {"a delay between polls",
         [] {
             con::textmode(3);
             for (int i = 0; i < 20; ++i) {
                 con::kbhit();
                 con::delay(40);
             }
         },
         1'000},
    };
    for (const loop& l : loops) {
        SCOPED_TRACE(l.what);
        con::headless_host h = logging_host();
        h.input_at(10'000, "z"); // never read: the loop ends first
        ASSERT_TRUE(con::run(h, l.program));
        const std::vector<std::int64_t> waits = input_waits_ms(h);
        ASSERT_FALSE(waits.empty());
        EXPECT_EQ(waits, std::vector<std::int64_t>(waits.size(), 10));
        EXPECT_EQ(h.now_ms(), l.ends_ms);
    }
}

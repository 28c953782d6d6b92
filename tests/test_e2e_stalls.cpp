// SPDX-License-Identifier: GPL-2.0-or-later
// A terminal that stops reading (a frozen emulator, a stalled link): both
// programs, each in its own pseudo-terminal, are made to fill its output
// (every resize draws the picture whole) until their writes wait. Then a
// signal that ends or stops the program must act at once, whatever the
// terminal does; a terminal that reads again, soon after or seconds later,
// gets the way-out bytes after whole elements of the frame that was cut, or
// after a CAN that ends the part of one it had read; and the same holds when
// another process sharing the terminal's file made it non-blocking.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

#include "e2e_checks.hpp"
#include "e2e_program.hpp"
#include "e2e_subjects.hpp"

using namespace e2e;

namespace {

std::unique_ptr<program> start(const subject& s, bool as_job) {
    run_options o;
    o.rows = s.rows;
    o.as_job = as_job;
    auto p = std::make_unique<program>(s.binary, o);
    EXPECT_TRUE(p->wait_until([&] { return s.picture_up(*p); }, 5000)) << readable(p->written());
    p->pump(30);
    return p;
}

// Resizes until the terminal holds all it can: the program's write waits.
// The terminal's size stays what the emulator knows, at the end.
bool stall(const subject& s, program& p) {
    int last = -1;
    int same = 0;
    for (int i = 0; i < 400 && same < 6; ++i) {
        p.pty->resize(i % 2 == 0 ? 100 : 80, i % 2 == 0 ? 60 : s.rows);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        const int queued = p.pty->unread_output();
        same = queued == last ? same + 1 : 0;
        last = queued;
    }
    p.pty->resize(80, s.rows);
    return same >= 6;
}

bool stopped(pid_t p) { return pty_util::child::state_of(p) == 'T'; }

// The written bytes hold no control sequence with another one inside, and
// no UTF-8 character cut short: nothing was cut mid-element, but where the
// way out dropped what the terminal had not read and a CAN (which the
// terminal takes as the end of any sequence) ends the part it had read.
constexpr char cancel = '\x18';

void expect_whole_elements(const std::string& all) {
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto b = static_cast<unsigned char>(all[i]);
        if (b == 0x1B && i + 1 < all.size() && all[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < all.size() && static_cast<unsigned char>(all[j]) >= 0x20 &&
                   static_cast<unsigned char>(all[j]) <= 0x3F)
                ++j;
            ASSERT_TRUE(j < all.size() && ((all[j] >= 0x40 && all[j] <= 0x7E) || all[j] == cancel))
                << "a sequence cut at " << i << ": " << readable(all.substr(i, 40));
            i = j;
        } else if (b >= 0xC2 && b <= 0xF4) {
            const std::size_t more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
            for (std::size_t k = 1; k <= more; ++k) {
                if (i + k < all.size() && all[i + k] == cancel) break;
                ASSERT_TRUE(i + k < all.size() && (static_cast<unsigned char>(all[i + k]) & 0xC0) == 0x80)
                    << "a character cut at " << i << ": " << readable(all.substr(i, 40));
            }
            i += more;
        }
    }
}

enum class by { sent, typed };
struct ending {
    const char* name;
    int signal;
    by how;
};
const ending endings[] = {
    {"SIGTERM", SIGTERM, by::sent}, {"SIGHUP", SIGHUP, by::sent},  {"SIGQUIT", SIGQUIT, by::sent},
    {"SIGINT", SIGINT, by::sent},   {"Ctrl-C", SIGINT, by::typed},
};

// While the terminal reads nothing, the program still ends within a second
// and gives back its settings.
TEST(Stalls, AnEndingSignalActsWhileTheTerminalReadsNothing) {
    for (const subject& s : subjects)
        for (const ending& e : endings) {
            SCOPED_TRACE(std::string(s.name) + " " + e.name);
            auto p = start(s, false);
            ASSERT_TRUE(stall(s, *p)) << "the output never filled";
            if (e.how == by::typed) p->type_raw("\x03");
            else p->signal(e.signal);
            const int status = p->pty->wait_exit(1000, false);
            ASSERT_NE(status, -1) << "still running a second after the signal, the terminal stalled";
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), e.signal);
            EXPECT_TRUE(same_settings(p->pty->settings(), p->pty->before)) << "settings after";
        }
}

TEST(Stalls, CtrlZStopsWhileTheTerminalReadsNothing) {
    for (const subject& s : subjects) {
        SCOPED_TRACE(s.name);
        auto p = start(s, true);
        const pid_t job = p->pty->foreground();
        ASSERT_TRUE(stall(s, *p)) << "the output never filled";
        p->type_raw("\x1a");
        const auto end = pty_util::clock::now() + std::chrono::seconds(1);
        while (!stopped(job) && pty_util::clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(stopped(job)) << "not stopped a second after Ctrl-Z, the terminal stalled";
        EXPECT_TRUE(same_settings(p->pty->settings(), p->pty->before)) << "settings while stopped";
        p->signal_job(SIGKILL);
        p->signal_job(SIGCONT);
    }
}

// A terminal that reads again soon after the signal gets the way out whole,
// after whole elements of the cut frame (or a CAN ending a cut one); also
// when its file is non-blocking.
TEST(Stalls, ATerminalThatReadsAgainSoonGetsTheWayOutAfterWholeElements) {
    for (const subject& s : subjects)
        for (const bool non_blocking : {false, true})
            for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
                SCOPED_TRACE(std::string(s.name) + " " + ::strsignal(sig) +
                             (non_blocking ? " non-blocking" : ""));
                auto p = start(s, false);
                if (non_blocking)
                    ::fcntl(p->pty->slave, F_SETFL, ::fcntl(p->pty->slave, F_GETFL) | O_NONBLOCK);
                ASSERT_TRUE(stall(s, *p)) << "the output never filled";
                p->signal(sig);
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                const int status = p->wait_exit(3000);
                ASSERT_NE(status, -1) << "still running";
                ASSERT_TRUE(WIFSIGNALED(status)) << status;
                EXPECT_EQ(WTERMSIG(status), sig);
                EXPECT_TRUE(same_settings(p->pty->settings(), p->pty->before)) << "settings after";
                expect_modes_undone(p->written(), s.mouse);
                expect_terminal_plain(p->screen);
                expect_whole_elements(p->written());
            }
}

// A terminal that sleeps far longer than any wait (3 s) after the signal:
// the program ends at once all the same, and what the terminal reads when
// it wakes ends with the whole way out (the frame it had not read is
// dropped to make room for it), the shell's settings back.
TEST(Stalls, ATerminalAsleepForSecondsAfterTheSignalStillGetsTheWholeWayOut) {
    struct one_case {
        const subject& s;
        ending e;
    };
    std::vector<one_case> cases;
    for (const subject& s : subjects)
        for (const ending& e : {endings[0], endings[1], endings[4]}) cases.push_back({s, e});
    // All started before any stalls: a wait for one program reads them all.
    std::vector<std::unique_ptr<program>> ps;
    ps.reserve(cases.size());
    for (const one_case& c : cases) ps.push_back(start(c.s, false));
    // The emulator's side shows at most 4 KB unread, the kernel holds more:
    // the game's small frames take more redraws to fill it all.
    for (std::size_t i = 0; i < ps.size(); ++i) {
        ASSERT_TRUE(stall(cases[i].s, *ps[i])) << cases[i].s.name << ": the output never filled";
        for (int k = 0; k < 40; ++k) {
            ps[i]->pty->resize(k % 2 == 0 ? 100 : 80, k % 2 == 0 ? 60 : cases[i].s.rows);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        ps[i]->pty->resize(80, cases[i].s.rows);
    }
    const auto signalled = pty_util::clock::now();
    for (std::size_t i = 0; i < ps.size(); ++i) {
        if (cases[i].e.how == by::typed) ps[i]->type_raw("\x03");
        else ps[i]->signal(cases[i].e.signal);
    }
    std::vector<int> statuses;
    statuses.reserve(ps.size());
    for (std::size_t i = 0; i < ps.size(); ++i) {
        statuses.push_back(ps[i]->pty->wait_exit(1000, false));
        EXPECT_LT(pty_util::clock::now() - signalled, std::chrono::seconds(1))
            << cases[i].s.name << " " << cases[i].e.name << ": not ended a second after the signal";
    }
    std::this_thread::sleep_until(signalled + std::chrono::seconds(3));
    program::pump_all(300);
    for (std::size_t i = 0; i < ps.size(); ++i) {
        const one_case& c = cases[i];
        program& p = *ps[i];
        SCOPED_TRACE(std::string(c.s.name) + " " + c.e.name);
        ASSERT_NE(statuses[i], -1) << "still running";
        ASSERT_TRUE(WIFSIGNALED(statuses[i])) << statuses[i];
        EXPECT_EQ(WTERMSIG(statuses[i]), c.e.signal);
        EXPECT_TRUE(same_settings(p.pty->settings(), p.pty->before)) << "settings after";
        expect_modes_undone(p.written(), c.s.mouse);
        expect_terminal_plain(p.screen);
        expect_whole_elements(p.written());
        // The way out is the last the terminal read: the prompt's line below the picture.
        const std::string last = "\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[" + std::to_string(c.s.rows) + ";1H\r\n";
        EXPECT_TRUE(p.written().ends_with(last)) << readable(p.written());
    }
}

// Another process sharing the terminal's file made it non-blocking and
// filled the terminal's output while the program waited for input; the way
// out waits for the terminal to take its bytes, which it does soon after.
bool game_menu_up(const program& p) {
    return pc_text(p.screen, 52, 8, 24) == "->        ÇIKIŞ       <-" &&
           pc_text(p.screen, 55, 21, 4) == "KAZA";
}

void fill_from_outside(const program& p) {
    ::fcntl(p.pty->slave, F_SETFL, ::fcntl(p.pty->slave, F_GETFL) | O_NONBLOCK);
    const std::string junk(256, 'x');
    while (::write(p.pty->slave, junk.data(), junk.size()) > 0) {}
}

TEST(Stalls, ANonBlockingSharedFileWithAFullBufferStillGetsTheWayOut) {
    struct one_case {
        const subject& s;
        int signal; // 0: the program's own end
    };
    const one_case cases[] = {
        {subjects[0], SIGTERM}, {subjects[0], SIGINT}, {subjects[0], SIGHUP}, {subjects[1], SIGTERM},
        {subjects[1], SIGINT},  {subjects[1], SIGHUP}, {subjects[1], 0},
    };
    std::vector<std::unique_ptr<program>> ps;
    for (const one_case& c : cases) {
        run_options o;
        o.rows = c.s.rows;
        ps.push_back(std::make_unique<program>(c.s.binary, o));
    }
    for (std::size_t i = 0; i < ps.size(); ++i) {
        const one_case& c = cases[i];
        program& p = *ps[i];
        SCOPED_TRACE(std::string(c.s.name) + " " + (c.signal != 0 ? ::strsignal(c.signal) : "own end"));
        const bool game = c.s.rows == 25;
        ASSERT_TRUE(p.wait_until([&] { return game ? game_menu_up(p) : c.s.picture_up(p); }, 15000));
        if (c.signal == 0) {
            p.mouse_move(78, 1); // the mouse cursor drawn there first: the click itself draws nothing
            p.pump(50);
        }
        p.pump(30);
        fill_from_outside(p);
        if (c.signal == 0) p.mouse_button(1, true);
        else p.signal(c.signal);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        const int status = p.wait_exit(3000);
        ASSERT_NE(status, -1) << "still running";
        if (c.signal == 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.signal);
        }
        EXPECT_TRUE(same_settings(p.pty->settings(), p.pty->before)) << "settings after";
        expect_modes_undone(p.written(), c.s.mouse);
        expect_terminal_plain(p.screen);
    }
}

// What the program left in its terminal's input for the shell after it: a
// shell's line editor reads without lines, so a line without its end counts.
int left_for_the_shell(program& p) {
    termios shell = p.pty->before;
    shell.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    p.pty->set_settings(shell);
    const int n = p.pty->unread();
    p.pty->set_settings(p.pty->before);
    return n;
}

// A terminal over a remote link: a relay holds every answer 300 ms, as an
// ssh link with its round trip does. The program ends at once, while the
// answers to the round's first step, or to its second, are on their way:
// the way out reads and drops what comes until the last answer is in, and
// nothing of it is left for the shell.
TEST(Stalls, AnswersOnTheirWayAreDroppedOnTheWayOut) {
    for (const subject& s : subjects)
        for (const int step : {1, 2}) {
            SCOPED_TRACE(std::string(s.name) + " ended after step " + std::to_string(step));
            run_options o;
            o.rows = s.rows;
            o.dcs_answers = true;
            o.answer_delay_ms = 300;
            // A shell stays on after the program: its terminal keeps what the
            // program left in its input.
            o.as_job = true;
            o.linger_ms = 2000;
            program p(s.binary, o);
            ASSERT_TRUE(p.wait_for_bytes("\x1b[>0q\x1b[c", 0, 5000)) << readable(p.written());
            if (step == 2) {
                const std::size_t first = p.written().find("\x1b[>0q\x1b[c") + 9;
                ASSERT_TRUE(p.wait_for_bytes("\x1b[c", first, 5000)) << readable(p.written());
            }
            const pid_t job = p.pty->foreground();
            p.signal_job(SIGTERM);
            ASSERT_TRUE(p.wait_until([&] { return pty_util::child::state_of(job) == '?'; }, 3000))
                << "still running";
            p.pump(400); // the relay has let everything through
            EXPECT_TRUE(same_settings(p.pty->settings(), p.pty->before));
            EXPECT_EQ(left_for_the_shell(p), 0) << "an answer is left for the shell";
            const int status = p.wait_exit(3000);
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
        }
}

// A terminal that has not answered within the round's second is silent: it
// owes nothing, so the way out waits for nothing on its account, and an
// Esc and the letter of a string typed then (Alt-P) are keys at once.
TEST(Stalls, ASilentTerminalOwesNothingOnTheWayOut) {
    for (const subject& s : subjects) {
        SCOPED_TRACE(s.name);
        run_options o;
        o.rows = s.rows;
        o.answer = answers::none;
        o.as_job = true;
        o.linger_ms = 2000;
        program p(s.binary, o);
        ASSERT_TRUE(p.wait_until([&] { return s.picture_up(p); }, 5000)) << readable(p.written());
        p.pump(1200 - 1000 * static_cast<int>(s.mouse)); // past the round's second either way
        const pid_t job = p.pty->foreground();
        const auto asked = pty_util::clock::now();
        p.signal_job(SIGTERM);
        ASSERT_TRUE(p.wait_until([&] { return pty_util::child::state_of(job) == '?'; }, 3000));
        EXPECT_LT(pty_util::clock::now() - asked, std::chrono::milliseconds(700)) << "waited for an answer";
        EXPECT_TRUE(same_settings(p.pty->settings(), p.pty->before));
    }
}

} // namespace

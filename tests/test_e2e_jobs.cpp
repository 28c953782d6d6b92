// SPDX-License-Identifier: GPL-2.0-or-later
// Job control as a shell does it, for both programs, each under a leader on
// its own pseudo-terminal: after Ctrl-Z the leader takes the terminal back
// and either kills the stopped job (SIGTERM or SIGHUP, then SIGCONT, as
// `kill %1` does) or continues it in the background and later brings it
// back (`bg`, then `fg`). A job that stops again (from touching the terminal
// in the background) makes the leader end with job_stopped_again.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "e2e_checks.hpp"
#include "e2e_program.hpp"
#include "e2e_subjects.hpp"

using namespace e2e;

namespace {

std::unique_ptr<program> start_job(const subject& s, pty_util::job_after_stop after, int sig = SIGTERM) {
    run_options o;
    o.rows = s.rows;
    o.as_job = true;
    o.after_stop = after;
    o.kill_signal = sig;
    auto p = std::make_unique<program>(s.binary, o);
    EXPECT_TRUE(p->wait_until([&] { return s.picture_up(*p); }, 5000)) << readable(p->written());
    p->pump(30);
    return p;
}

// The status the leader ends with is the job's.
void expect_killed_by(int status, int sig) {
    ASSERT_NE(status, -1) << "still running";
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == pty_util::job_stopped_again)
        << "the job stopped again with the signal pending";
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
}

TEST(Jobs, KillOfAStoppedJobEndsItWhileTheShellHoldsTheTerminal) {
    for (const subject& s : subjects)
        for (const int sig : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(s.name) + " " + ::strsignal(sig));
            auto p = start_job(s, pty_util::job_after_stop::kill, sig);
            p->type_raw("\x1a");
            expect_killed_by(p->wait_exit(3000), sig);
            EXPECT_TRUE(same_settings(p->pty->settings(), p->pty->before)) << "settings after";
            EXPECT_EQ(p->pty->unread(), 0) << "left for the shell";
            expect_modes_undone(p->written(), s.mouse);
            expect_terminal_plain(p->screen);
        }
}

// In the background the program touches nothing: no byte, no setting, no
// stop of its own; in the foreground again it takes the terminal and draws.
TEST(Jobs, InTheBackgroundTheJobWaitsQuietlyForTheForeground) {
    for (const subject& s : subjects) {
        SCOPED_TRACE(s.name);
        auto p = start_job(s, pty_util::job_after_stop::bg_then_fg);
        const pid_t job = p->pty->foreground();
        const std::size_t stop = p->mark();
        p->type_raw("\x1a");
        ASSERT_TRUE(p->wait_until([&] { return p->pty->foreground() != job; }, 3000)) << "not stopped";
        // What was read before a look that still found the shell in the
        // foreground was written before the job had the terminal again.
        std::size_t quiet = p->mark();
        const auto end = pty_util::clock::now() + std::chrono::seconds(3);
        while (p->pty->foreground() != job && pty_util::clock::now() < end) {
            quiet = p->mark();
            p->pump(10);
        }
        ASSERT_EQ(p->pty->foreground(), job) << "the leader did not bring the job back";
        const std::string since_stop = p->written().substr(stop, quiet - stop);
        EXPECT_TRUE(since_stop.ends_with("\r\n"))
            << "written after the stop's restore, from the background: " << readable(since_stop);
        const std::size_t back = quiet;
        EXPECT_TRUE(p->wait_for_bytes("\x1b[2J", back, 3000)) << "no redraw in the foreground";
        EXPECT_TRUE(p->wait_until([&] { return raw(p->pty->settings()); }, 3000)) << "not raw again";
        if (s.mouse) {
            EXPECT_EQ(p->screen.mouse_mode(), VTERM_PROP_MOUSE_MOVE);
        }
        p->signal_job(SIGTERM);
        expect_killed_by(p->wait_exit(3000), SIGTERM);
        EXPECT_TRUE(same_settings(p->pty->settings(), p->pty->before)) << "settings after";
        expect_modes_undone(p->written(), s.mouse);
    }
}

} // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// A terminal that refuses what the program needs, for both programs: raw
// input it will not set (the program runs in an orphaned process group in
// the background, where the settings cannot be changed), and output it will
// not take (standard output is the terminal opened for reading only). Each
// ends at once with a line on standard error and status 2, the terminal as
// it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e_checks.hpp"
#include "pty_util.hpp"

namespace {

using e2e::same_settings;

const std::string binaries[] = {E2E_REELMATIK_BINARY, E2E_CIZIM_BINARY};

[[noreturn]] void exec(const std::string& path) {
    pty_util::use_test_environment({{"TERM", "xterm-256color"}});
    ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

// Waits at most 3 s for `child`, which is killed then: its wait status, or
// -1 when it did not end.
int wait_limited(pid_t child) {
    for (int i = 0; i < 1500; ++i) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) return status;
        ::usleep(2000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
}

// The program in a process group of its own whose first process has gone:
// orphaned, in the background, its settings cannot be changed (EIO). Its
// status comes back through a pipe, as an exit status of the body.
int in_orphaned_group(const std::string& path) {
    int status_pipe[2];
    if (::pipe(status_pipe) != 0) return 126;
    const pid_t first = ::fork();
    if (first == 0) {
        ::setpgid(0, 0);
        if (::fork() == 0) {
            while (::getppid() == ::getpgrp()) ::usleep(1000); // until the group is orphaned
            const pid_t program = ::fork();
            if (program == 0) exec(path);
            const int status = wait_limited(program);
            (void)!::write(status_pipe[1], &status, sizeof status);
            ::_exit(0);
        }
        ::_exit(0);
    }
    ::close(status_pipe[1]);
    ::waitpid(first, nullptr, 0);
    int status = -1;
    if (::read(status_pipe[0], &status, sizeof status) != sizeof status) return 126;
    if (status == -1) return 125; // still running after 3 s
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Refusals, RawInputRefusedEndsAtOnceWithTheTerminalUntouched) {
    for (const std::string& path : binaries) {
        SCOPED_TRACE(path);
        pty_util::child c([&] { return in_orphaned_group(path); }, {});
        const int status = c.wait_exit(5000);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 2) << "125: it ran on without raw input";
        EXPECT_NE(c.error_output().find("cannot set up the terminal"), std::string::npos);
        EXPECT_EQ(c.out, "") << "written to the terminal";
        EXPECT_TRUE(same_settings(c.settings(), c.before));
    }
}

TEST(Refusals, OutputRefusedEndsAtOnceWithTheSettingsBack) {
    for (const std::string& path : binaries) {
        SCOPED_TRACE(path);
        pty_util::child c(
            [&] {
                const int read_only = ::open(::ttyname(STDIN_FILENO), O_RDONLY | O_NOCTTY);
                ::dup2(read_only, STDOUT_FILENO);
                const pid_t program = ::fork();
                if (program == 0) exec(path);
                const int status = wait_limited(program);
                if (status == -1) return 125;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            },
            {});
        const int status = c.wait_exit(5000);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 2) << "125: it ran on writing nothing";
        EXPECT_NE(c.error_output().find("cannot write to the terminal"), std::string::npos)
            << c.error_output();
        EXPECT_TRUE(same_settings(c.settings(), c.before));
    }
}

} // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of both programs, run in a pseudo-terminal: --help and
// --version answer on standard output and end, anything else gets the
// usage line on standard error and status 2,
// and in every case the terminal is not touched (no control sequence, the
// settings as they were).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "e2e_checks.hpp"
#include "e2e_program.hpp"

using namespace e2e;

namespace {

struct run_result {
    int status = -1;
    std::string out;
    bool settings_kept = false;
};

run_result run(const std::string& binary, std::vector<std::string> args) {
    run_options o;
    o.args = std::move(args);
    program p(binary, o);
    run_result r;
    const int status = p.wait_exit(3000);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = p.written() + p.pty->error_output();
    r.settings_kept = same_settings(p.pty->settings(), p.pty->before);
    return r;
}

} // namespace

TEST(Arguments, HelpVersionAndUsageBeforeTheTerminalIsTouched) {
    struct row {
        const char* program;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> says;
    };
    const row table[] = {
        {"reelmatik",
         {"--help"},
         0,
         {"reelmatik: a three-reel slot machine", "Up and Down", "80x25", "man 6 reelmatik"}},
        {"cizim", {"--help"}, 0, {"cizim: a drawing program", "ÇIKIŞ", "reports the mouse", "man 6 cizim"}},
        {"reelmatik", {"-h"}, 0, {"man 6 reelmatik"}},
        {"reelmatik", {"--version"}, 0, {"reelmatik (reelmatik) 1.0\r\n"}},
        {"cizim", {"--version"}, 0, {"cizim (reelmatik) 1.0\r\n"}},
        {"reelmatik", {"--play"}, 2, {"usage: reelmatik [--help | --version]\n"}},
        {"cizim", {"picture.txt"}, 2, {"usage: cizim [--help | --version]\n"}},
        {"cizim", {"--help", "--version"}, 2, {"usage: cizim"}},
        {"reelmatik", {""}, 2, {"usage: reelmatik"}},
    };
    for (const row& t : table) {
        const std::string name = t.program;
        SCOPED_TRACE(name + (t.args.empty() ? "" : " " + t.args[0]));
        const run_result r = run(name == "cizim" ? cizim_binary : reelmatik_binary, t.args);
        EXPECT_EQ(r.status, t.status);
        for (const std::string& s : t.says)
            EXPECT_NE(r.out.find(s), std::string::npos) << readable(r.out, 400);
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << readable(r.out, 400);
        EXPECT_TRUE(r.settings_kept);
    }
}

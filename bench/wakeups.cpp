// SPDX-License-Identifier: GPL-2.0-or-later
// wakeups [--window SECONDS] [--runs N] REELMATIK CIZIM: how often each
// program wakes while it waits for the user, in a pseudo-terminal of the
// bench's own (TERM=xterm-256color, no query answered). The game waits in
// its menu after the opening, and on its help page for any key; the drawing
// program on its canvas, the pointer over it, no button held. A wake-up is a context switch of the
// child (/proc/PID/status: each sleep it ends, each time it was put off the
// processor), counted over the window; the runs go side by side and the
// median is printed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pty_child.hpp"
#include "stats.hpp"

namespace {

constexpr std::int64_t second = 1'000'000;
constexpr std::int64_t ms = 1000;
constexpr std::string_view clear_screen = "\x1b[2J";
constexpr std::string_view frame_corner = "\xE2\x95\x94"; // '╔': the game's play screen
constexpr std::string_view help_end = "lenceler...";      // the help page's last words

// The child's context switches so far, voluntary and not.
long switches(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    long total = 0;
    for (std::string line; std::getline(f, line);)
        if (line.find("ctxt_switches:") != std::string::npos)
            total += std::atol(line.c_str() + line.find(':') + 1);
    return total;
}

// Wake-ups a second over the window, or a negative number when the program
// never reached its waiting state.
double rate(bench::pty_child& c, std::int64_t window_us) {
    const long before = switches(c.pid);
    const std::int64_t t0 = bench::now_us();
    c.read_for(window_us); // what it writes is read on, so it never waits on the terminal
    const long after = switches(c.pid);
    const std::int64_t t1 = bench::now_us();
    return static_cast<double>(after - before) * static_cast<double>(second) / static_cast<double>(t1 - t0);
}

double menu_wait(const std::string& game, std::int64_t window_us) {
    bench::pty_child c(game, {}, 80, 25);
    if (c.wait_for(frame_corner, 0, 15 * second) == std::string::npos) return -1;
    if (!c.wait_quiet(300 * ms, 5 * second)) return -1;
    return rate(c, window_us);
}

// Down three times from no highlight is the help item; after its notice of
// a second the page waits for any key.
double any_key_wait(const std::string& game, std::int64_t window_us) {
    bench::pty_child c(game, {}, 80, 25);
    if (c.wait_for(frame_corner, 0, 15 * second) == std::string::npos) return -1;
    if (!c.wait_quiet(300 * ms, 5 * second)) return -1;
    const std::size_t from = c.output().size();
    c.send("\x1b[B\x1b[B\x1b[B\r");
    if (c.wait_for(help_end, from, 5 * second) == std::string::npos) return -1;
    if (!c.wait_quiet(300 * ms, 5 * second)) return -1;
    return rate(c, window_us);
}

double canvas_wait(const std::string& drawing, std::int64_t window_us) {
    bench::pty_child c(drawing, {}, 80, 50);
    if (c.wait_for(clear_screen, 0, 3 * second) == std::string::npos) return -1;
    if (!c.wait_quiet(300 * ms, 5 * second)) return -1;
    c.send("\x1b[<35;40;20M"); // the pointer onto the canvas, no button
    c.wait_quiet(300 * ms, 2 * second);
    return rate(c, window_us);
}

int usage() {
    std::fputs("usage: wakeups [--window SECONDS] [--runs N] REELMATIK CIZIM\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::int64_t window_us = 5 * second;
    int runs = 3;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if ((a == "--window" || a == "--runs") && i + 1 < argc) {
            const long v = std::atol(argv[++i]);
            if (v <= 0) return usage();
            if (a == "--runs") runs = static_cast<int>(v);
            else window_us = v * second;
        } else {
            paths.emplace_back(a);
        }
    }
    if (paths.size() != 2) return usage();
    struct state {
        const char* name;
        std::function<double()> measure;
    };
    const std::vector<state> states = {
        {"game: menu wait", [&] { return menu_wait(paths[0], window_us); }},
        {"game: any key on the help page", [&] { return any_key_wait(paths[0], window_us); }},
        {"drawing: canvas wait", [&] { return canvas_wait(paths[1], window_us); }},
    };
    std::vector<std::vector<std::future<double>>> futures(states.size());
    for (std::size_t s = 0; s < states.size(); ++s)
        for (int r = 0; r < runs; ++r)
            futures[s].push_back(std::async(std::launch::async, states[s].measure));
    std::printf("| state | wake-ups a second, each run | median |\n|---|---|---|\n");
    int status = 0;
    for (std::size_t s = 0; s < states.size(); ++s) {
        std::vector<double> got;
        std::string each;
        for (auto& f : futures[s]) {
            const double v = f.get();
            if (v < 0) {
                status = 1;
                each += " (no wait reached)";
                continue;
            }
            got.push_back(v);
            char b[32];
            std::snprintf(b, sizeof b, " %.1f", v);
            each += b;
        }
        std::printf("| %s |%s | %.1f |\n", states[s].name, each.c_str(), bench::median(got));
    }
    return status;
}

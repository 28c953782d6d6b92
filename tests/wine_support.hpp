// SPDX-License-Identifier: GPL-2.0-or-later
// Test helper: the Windows programs (the preset `windows`) under Wine, in a
// prefix of the build tree's own, with the environment a test gives and
// nothing of the caller's. In a pseudo-terminal Wine's console draws the
// cells as terminal text, which the kit's emulator reads back; the pictures
// a program shows are the headless host's frames of the same program.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "console/cp857.hpp"
#include "console/palette.hpp"
#include "console/screen.hpp"
#include "console/vt/columns.hpp"
#include "pty_util.hpp"
#include "testkit/emulator.hpp"
#include "testkit/snapshot.hpp"

namespace wine {

inline const std::string windows_build = WINE_WINDOWS_BUILD; // where the .exe files are
inline const std::string prefix = WINE_PREFIX;

inline std::string exe(const std::string& program) { return windows_build + "/" + program + ".exe"; }

// What every Wine run has: its prefix, no Mono or Gecko sought, no debug
// channels, a UTF-8 locale for the console's text on the terminal.
inline pty_util::environment environment(pty_util::environment more = {}, const std::string& in = prefix) {
    pty_util::environment env{{"WINEPREFIX", in},    {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                              {"WINEDEBUG", "-all"}, {"HOME", prefix + "-home"},
                              {"LC_ALL", "C.UTF-8"}, {"TERM", "xterm-256color"}};
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

// A PC picture as the console shows it: the mode's cells (the 40-column
// mode's two columns wide), each a glyph and the ANSI colour numbers Wine's
// console writes for the console's colours.
struct look {
    char32_t glyph;
    int fg, bg;
};

inline int ansi(int pc) { return (pc & 8) | console::palette::ansi_of[static_cast<std::size_t>(pc & 7)]; }

// A full block that does not blink is drawn as a blank on its colour; the
// blink bit is not shown.
inline look look_of(console::cell c) {
    const int fg = c.attr & 15;
    if (c.ch == 0xDB && (c.attr & 0x80) == 0) return {U' ', ansi(fg), ansi(fg)};
    return {cp857::glyph(c.ch), ansi(fg), ansi((c.attr >> 4) & 7)};
}

using picture = testkit::pc_cells;

// Where the emulator's rows `from` on differ from the picture's rows from
// `first` (1-based): a few of the differences, described; empty when none.
inline std::string differences(const testkit::emulator& e, const picture& p, int first = 1, int from = 1) {
    const int w = console::terminal_columns_per_cell(p.cols);
    std::string out;
    int found = 0;
    for (int y = first; y <= p.rows && from + y - first <= e.rows(); ++y)
        for (int x = 1; x <= p.cols; ++x) {
            const look want = look_of(p.at(x, y));
            for (int k = 0; k < w; ++k) {
                const testkit::shown_cell got = e.at((x - 1) * w + 1 + k, from + y - first);
                const char32_t glyph = k == 0 ? want.glyph : U' ';
                const int fg = got.fg_default ? 7 : got.fg_index;
                const int bg = got.bg_default ? 0 : got.bg_index;
                const bool same = got.ch == glyph && bg == want.bg && (glyph == U' ' || fg == want.fg);
                if (same || ++found > 4) continue;
                std::string g, h;
                cp857::append_utf8(g, got.ch);
                cp857::append_utf8(h, glyph);
                out += "cell " + std::to_string(x) + "," + std::to_string(y) + ": shows '" + g + "' " +
                       std::to_string(fg) + "/" + std::to_string(bg) + ", the PC '" + h + "' " +
                       std::to_string(want.fg) + "/" + std::to_string(want.bg) + "\n";
            }
        }
    return out;
}

// A Windows program under Wine in the kit's pseudo-terminal, read through
// the emulator.
class program {
public:
    program(const std::string& name, std::vector<std::string> args = {}, pty_util::environment env = {},
            int cols = 80, int rows = 25)
        : screen(cols, rows) {
        pty_util::options o;
        o.cols = cols;
        o.rows = rows;
        o.env = environment(std::move(env));
        std::vector<std::string> argv{"/usr/bin/wine", exe(name)};
        argv.insert(argv.end(), args.begin(), args.end());
        child = pty_util::start(
            [argv] {
                std::vector<char*> a;
                for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
                a.push_back(nullptr);
                ::execv(a[0], a.data());
                return 127;
            },
            o);
    }

    // Reads for a while, feeding the emulator.
    void pump(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            child->read_once(20'000);
            take();
        }
    }
    // Reads until `done` holds, or `ms` pass; whether it held.
    bool wait_until(const std::function<bool()>& done, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            child->read_once(20'000);
            take();
        }
        return true;
    }
    // Until the screen shows `p` (the emulator's rows from 1); what still
    // differs when the time runs out.
    std::string wait_for_picture(const picture& p, int ms) {
        wait_until([&] { return differences(screen, p).empty(); }, ms);
        return differences(screen, p);
    }
    void type(std::string_view bytes) { child->type(bytes); }
    // The wait status, or -1 when it has not ended within `ms`.
    int wait_exit(int ms) {
        const int status = child->wait_exit(ms);
        take();
        return status;
    }

    testkit::emulator screen;
    std::unique_ptr<pty_util::child> child;

private:
    void take() {
        screen.feed(std::string_view(child->out).substr(fed_));
        fed_ = child->out.size();
    }
    std::size_t fed_ = 0;
};

} // namespace wine

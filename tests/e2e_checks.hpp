// SPDX-License-Identifier: GPL-2.0-or-later
// Test helper: what "the terminal is given back" means, checked from the
// outside: the settings of the pseudo-terminal, the last bytes the program
// wrote, and the emulator's modes and picture.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <termios.h>

#include "e2e_program.hpp"

namespace e2e {

inline bool same_settings(const termios& a, const termios& b) {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag)
        return false;
    for (std::size_t i = 0; i < NCCS; ++i)
        if (a.c_cc[i] != b.c_cc[i]) return false;
    return true;
}

// Raw input as the programs take it: no echo, not canonical, but Ctrl-C and
// Ctrl-Z still signals.
inline bool raw(const termios& t) {
    // No carriage return added to a line feed while the program draws.
    return (t.c_lflag & (ECHO | ICANON)) == 0 && (t.c_lflag & ISIG) != 0 &&
           (t.c_iflag & (ICRNL | IXON)) == 0 && (t.c_oflag & ONLCR) == 0;
}

// Escapes shown readably, for failure messages.
inline std::string readable(std::string_view s, std::size_t last = 120) {
    if (s.size() > last) s = s.substr(s.size() - last);
    std::string out;
    for (const char c : s) {
        if (c == '\x1b') out += "\\e";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\x18') out += "<CAN>";
        else out += c;
    }
    return out;
}

constexpr std::string_view mouse_on_modes[] = {"\x1b[?1000h", "\x1b[?1002h", "\x1b[?1003h", "\x1b[?1006h"};
constexpr std::string_view mouse_off_modes[] = {"\x1b[?1000l", "\x1b[?1002l", "\x1b[?1003l", "\x1b[?1006l"};

// The bytes after the last frame undo every mode the program set: each
// mouse mode it switched on is off again, after it was last switched on;
// colours reset and the cursor shown after the last colour and cursor change.
inline void expect_modes_undone(const std::string& all, bool mouse_was_on) {
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t on = all.rfind(mouse_on_modes[k]);
        const std::size_t off = all.rfind(mouse_off_modes[k]);
        if (mouse_was_on) {
            EXPECT_NE(on, std::string::npos) << mouse_on_modes[k].substr(1);
            EXPECT_TRUE(off != std::string::npos && (on == std::string::npos || off > on))
                << "mode " << mouse_off_modes[k].substr(1) << " not undone: " << readable(all);
        } else {
            EXPECT_EQ(on, std::string::npos) << "mouse mode set with no mouse";
        }
    }
    // The entry's sgr0 (CSI m) or the ANSI one (CSI 0 m).
    const std::size_t reset = std::max(all.rfind("\x1b[0m") + 1, all.rfind("\x1b[m") + 1) - 1;
    const std::size_t shown = all.rfind("\x1b[?25h");
    ASSERT_NE(reset, std::string::npos) << readable(all);
    const std::size_t hidden = all.rfind("\x1b[?25l");
    // An entry without civis and cnorm leaves the cursor as it is.
    if (hidden != std::string::npos) {
        ASSERT_NE(shown, std::string::npos) << readable(all);
    }
    EXPECT_TRUE(hidden == std::string::npos || shown > hidden) << readable(all);
    // No colour is set after the reset.
    for (std::size_t at = all.find("\x1b[", reset + 1); at != std::string::npos;
         at = all.find("\x1b[", at + 1)) {
        std::size_t j = at + 2;
        while (j < all.size() && ((all[j] >= '0' && all[j] <= '9') || all[j] == ';' || all[j] == '?')) ++j;
        EXPECT_FALSE(j < all.size() && all[j] == 'm' && all.compare(at, 4, "\x1b[0m") != 0 &&
                     all.compare(at, 3, "\x1b[m") != 0)
            << "a colour set after the reset: " << readable(all);
    }
}

// The emulator as a user finds it after the program: cursor shown, no mouse
// reporting, plain colours for what the shell writes next.
inline void expect_terminal_plain(const emulator& e) {
    EXPECT_TRUE(e.cursor_visible());
    EXPECT_EQ(e.mouse_mode(), VTERM_PROP_MOUSE_NONE);
    EXPECT_TRUE(e.pen_is_default());
}

// Where a picture lost or changed cells: `before` is a snapshot of the same
// size; its rows show again in `now`, moved up by `shift` rows where the
// prompt's new line scrolled the terminal. Cells for which `moving` says yes
// belong to an animation and may change. Counts the cells that differ.
using cell_filter = std::function<bool(int col, int row)>;

inline int cells_changed(const std::vector<shown_cell>& before, const emulator& now, int shift = 0,
                         const cell_filter& moving = {}) {
    int differ = 0;
    const int cols = now.cols();
    for (int r = 1 + shift; r <= now.rows(); ++r)
        for (int c = 1; c <= cols; ++c) {
            if (moving && moving(c, r)) continue;
            const shown_cell& b = before[static_cast<std::size_t>((r - 1) * cols + (c - 1))];
            const shown_cell a = now.at(c, r - shift);
            if (a.ch != b.ch || (a.ch != U' ' && a.fg != b.fg) || a.bg != b.bg)
                ++differ; // a blank: its background
        }
    return differ;
}

} // namespace e2e

namespace e2e {

// A redraw after a resize or a continue: it starts by clearing the
// terminal, and once it is written the picture of `before` is there again
// whole, but for the cells of an animation.
inline void expect_redrawn_whole(program& p, std::size_t mark, const std::vector<shown_cell>& before,
                                 const cell_filter& moving = {}) {
    ASSERT_TRUE(p.wait_for_bytes("\x1b[2J", mark, 3000))
        << "no full redraw: " << readable(p.written_since(mark));
    p.pump(60);
    EXPECT_EQ(cells_changed(before, p.screen, 0, moving), 0);
}

// One cell of an expected picture: PC position, glyph and PC colours.
struct expected_cell {
    int x, y;
    char32_t ch;
    int fg, bg;
};

// Every listed cell of an 80-column picture as the emulator shows it.
template <std::size_t n> void expect_cells(const emulator& e, const expected_cell (&cells)[n], depth d) {
    for (const expected_cell& c : cells) {
        const pc_look l = look(e, c.x, c.y, 80, d);
        EXPECT_EQ(l.ch, c.ch) << "at " << c.x << "," << c.y;
        if (c.ch != U' ') { // a blank shows no foreground
            EXPECT_EQ(l.fg, c.fg) << "foreground at " << c.x << "," << c.y;
        }
        if (!l.bg_hidden) {
            EXPECT_EQ(l.bg, c.bg) << "background at " << c.x << "," << c.y;
        }
    }
}

} // namespace e2e

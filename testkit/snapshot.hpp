// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' one way of reading a screen back as rows: the PC cells of a
// screen model or of a headless host's kept frame, and what the emulator
// shows, read back in PC columns. A row comes as text (the glyphs as
// Unicode, in UTF-8), as the glyphs' CP857 bytes, or one character per cell
// as the test chooses (an attribute as a letter, a colour as a hex digit),
// so that a test compares short readable strings.
#pragma once

#include <string>
#include <vector>

#include "console/cp857.hpp"
#include "console/headless/host.hpp"
#include "console/screen.hpp"
#include "testkit/emulator.hpp"

namespace testkit {

// A copy of a picture's PC cells, read 1-based.
struct pc_cells {
    int cols = 0, rows = 0;
    std::vector<console::cell> cells;

    pc_cells() = default;
    // From either without a cast: a test reads a model and a kept frame alike.
    pc_cells(const console::screen& s)
        : cols(s.cols()), rows(s.rows()), cells(s.cells().begin(), s.cells().end()) {}
    pc_cells(const console::headless_host::kept_frame& f) : cols(f.cols), rows(f.rows), cells(f.cells) {}
    console::cell at(int x, int y) const { return cells[static_cast<std::size_t>((y - 1) * cols + (x - 1))]; }
};

inline void put(std::string& out, char32_t c) { cp857::append_utf8(out, c); }
inline void put(std::string& out, char c) { out += c; }

// Columns x1 to x2 (0: to the last) of row y, each cell as `show` gives it:
// a char32_t is written as UTF-8, a char as it is.
template <class Show> std::string row(const pc_cells& p, int y, int x1, int x2, Show show) {
    std::string out;
    for (int x = x1; x <= (x2 == 0 ? p.cols : x2); ++x) put(out, show(p.at(x, y)));
    return out;
}

// Every row, whole, as each of `shows` gives its cells, the readings joined
// by '|' (text, then colours, say).
template <class... Show> std::vector<std::string> rows(const pc_cells& p, Show... shows) {
    std::vector<std::string> out;
    for (int y = 1; y <= p.rows; ++y) {
        std::string r;
        bool first = true;
        ((r += first ? "" : "|", r += row(p, y, 1, 0, shows), first = false), ...);
        out.push_back(r);
    }
    return out;
}

// The glyphs as the PC shows them (code 0 as a blank), in UTF-8.
inline std::string text(const pc_cells& p, int y, int x1 = 1, int x2 = 0) {
    return row(p, y, x1, x2, [](console::cell c) { return cp857::glyph(c.ch); });
}

// The glyphs' CP857 bytes.
inline std::string bytes(const pc_cells& p, int y, int x1 = 1, int x2 = 0) {
    return row(p, y, x1, x2, [](console::cell c) { return static_cast<char>(c.ch); });
}

inline char hex(int v) { return "0123456789ABCDEF"[v & 15]; }

// --- what the emulator shows, in PC columns ----------------------------------

// The terminal column of PC column `x`: each cell of the 40-column mode is
// two terminal columns wide.
inline int terminal_col(int x, int mode_cols) { return mode_cols == 40 ? 2 * x - 1 : x; }

// What the user sees in a cell: a blank on a colour is a full block in that
// colour (the renderer draws full blocks so, which no font leaves a seam in).
inline char32_t seen_glyph(const shown_cell& c) {
    const bool blank = c.ch == U' ' || c.ch == U'\u00A0';
    return blank && !c.blink && !c.bg_default && !c.fg_default && c.fg == c.bg ? U'█' : c.ch;
}

// The characters of PC row `y` from column `x`, `n` cells, as seen, in UTF-8.
inline std::string pc_text(const emulator& e, int x, int y, int n, int mode_cols = 80) {
    std::string s;
    for (int k = 0; k < n; ++k) put(s, seen_glyph(e.at(terminal_col(x + k, mode_cols), y)));
    return s;
}

// The characters of PC row `y` from column `x`, `n` cells, of a picture an
// emulator `cols` wide showed (its `snapshot`), in UTF-8.
inline std::string text(const std::vector<shown_cell>& picture, int cols, int x, int y, int n,
                        int mode_cols = 80) {
    std::string s;
    for (int k = 0; k < n; ++k) {
        const int col = terminal_col(x + k, mode_cols);
        put(s, picture[static_cast<std::size_t>((y - 1) * cols + col - 1)].ch);
    }
    return s;
}

} // namespace testkit

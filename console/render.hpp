// SPDX-License-Identifier: GPL-2.0-or-later
// Frames of the screen model to terminal bytes: only what changed since the
// last frame, with few cursor moves and colour changes, appended to one
// buffer that the terminal host writes at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host.hpp"

namespace console {

enum class colour_depth : std::uint8_t { ansi16, palette256, truecolor };

// What the terminal does beyond moving, writing and colouring, as the host
// judged it from the terminal's type and environment. None of it is assumed:
// an unknown terminal gets plain text and moves.
struct capabilities {
    // Erasing (ED, EL, ECH) fills with the current background (bce), so a
    // run of blanks in the pen's colours costs one short sequence.
    bool erase_in_colour = false;
    // REP (CSI n b) writes the last glyph again n times.
    bool repeat = false;
};

struct term_size {
    int cols = 80;
    int rows = 25;
};

class renderer {
public:
    explicit renderer(colour_depth depth, capabilities caps = {}) : depth_(depth), caps_(caps) {}

    // Appends the bytes that bring the terminal from the previous frame to
    // `f` on a terminal of `size`.
    void render(const frame& f, term_size size, std::string& out);
    // The terminal's picture is unknown (start, resize, after a stop): the
    // next render clears it and draws every cell.
    void invalidate();
    // Appends the bytes that give the terminal back: colours reset, cursor
    // shown, the cursor on the line below the picture.
    void restore(std::string& out) const;

private:
    // The colours the terminal draws with now; -1 is its own default colour.
    struct pen {
        int fg = -1;
        int bg = -1;
        int blink = -1;
    };
    // Where the terminal's cursor stands, in terminal cells; 0 is not known.
    struct place {
        int col = 0;
        int row = 0;
    };
    void picture(const frame& f, std::string& out);
    void row(const frame& f, int y, std::string& out);
    void clear(std::string& out);
    void clear_in_colour(const frame& f, std::string& out);
    int erase(const frame& f, int x, int y, std::string& out);
    int repeat(const frame& f, int x, int y, std::string& out);
    void notice(const frame& f, term_size size, std::string& out);
    void draw(const frame& f, int x, int y, cell c, std::string& out);
    void move_to(const frame& f, int col, int row, std::string& out);
    bool rewrite(const frame& f, int from, int to, int row, std::string& s, std::size_t limit) const;
    void set_pen(std::uint8_t attr, std::string& out);
    bool row_as_shown(const frame& f, int y) const;
    void show_cursor(bool on, std::string& out);
    void advance(int col, int n, bool unsure);

    colour_depth depth_;
    capabilities caps_;
    std::array<cell, screen::max_cols * screen::max_rows> front_{};
    int front_cols_ = 0; // 0: the terminal's picture is not known
    int front_rows_ = 0;
    bool fresh_ = false; // this pass draws every cell
    term_size size_{0, 0};
    pen pen_;
    place at_;
    int cursor_shown_ = -1; // -1: not known
    bool notice_shown_ = false;
    term_size asked_{0, 0}; // the size last asked of the terminal
    int bottom_row_ = 0;    // the terminal row under which the prompt goes; 0: nothing drawn
};

} // namespace console

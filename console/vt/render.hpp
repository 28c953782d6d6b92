// SPDX-License-Identifier: GPL-2.0-or-later
// Frames of the screen model to terminal bytes: only what changed since the
// last frame, with few cursor moves and colour changes, appended to one
// buffer that the terminal host writes at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/host.hpp"
#include "console/vt/description.hpp"

namespace console {

class renderer {
public:
    explicit renderer(const terminal_description& terminal);

    // Appends the bytes that bring the terminal from the previous frame to
    // `f` on a terminal of `size`.
    void render(const frame& f, shape size, std::string& out);
    // The terminal's picture is unknown (start, resize, after a stop): the
    // next render clears it and draws every cell.
    void invalidate();
    // The terminal's colours were reset (SGR 0) behind the renderer's back.
    void forget_pen() { pen_ = {-1, -1, 0, 0}; }
    // Appends the bytes that give the terminal back: colours reset, cursor
    // shown, the cursor on the line below the picture.
    void restore(std::string& out) const;

private:
    // The colours the terminal draws with now; -1 is its own default colour
    // (or, for blink and bold, not known). In what a cell needs, `any` is a
    // part that does not show: a blank's foreground and blink.
    static constexpr int any = -2;
    struct pen {
        int fg = -1;
        int bg = -1;
        int blink = -1;
        int bold = -1; // bright foregrounds on a terminal of eight colours
        friend bool operator==(pen, pen) = default;
    };
    // What a cell shows: its glyph and colours; a full block is a blank on
    // its colour, which no font leaves a seam in.
    struct look {
        std::uint8_t ch;
        pen colours;
        friend bool operator==(look, look) = default;
    };
    // Where the terminal's cursor stands, in terminal cells; 0 is not known.
    struct place {
        int col = 0;
        int row = 0;
    };
    void picture(const frame& f, std::string& out);
    void draw_picture(const frame& f, bool from_clear, std::string& out);
    int changed_cells(const frame& f) const;
    std::string colour(int c, bool background) const;
    void reset_pen(std::string& out);
    std::string shortest_move(const frame& f, int col, int row) const;
    std::string right(int n) const;
    void erase_all(std::string& out);
    static bool fits(pen want, pen have);
    void row(const frame& f, int y, std::string& out);
    void clear(std::string& out);
    void clear_in_colour(const frame& f, std::string& out);
    int erase(const frame& f, int x, int y, std::string& out);
    int repeat(const frame& f, int x, int y, std::string& out);
    void notice(const frame& f, shape size, std::string& out);
    void draw(const frame& f, int x, int y, cell c, std::string& out);
    void put_glyph(std::uint8_t ch, std::string& out);
    look seen(cell c) const;
    bool same_look(cell a, cell b) const;
    bool erasable(cell c) const;
    int common_blank(const frame& f) const;
    void double_width(const frame& f, std::string& out);
    int step(const frame& f) const;
    int terminal_col(const frame& f, int x) const;
    void move_to(const frame& f, int col, int row, std::string& out);
    bool rewrite(const frame& f, int from, int to, int row, std::string& s, std::size_t limit) const;
    void set_pen(pen want, std::string& out);
    bool row_as_shown(const frame& f, int y) const;
    void show_cursor(bool on, std::string& out);
    void advance(int col, int n, bool unsure);

    colour_depth depth_;
    capabilities caps_;
    drawing_language lang_;
    int colours_ = 16;         // the colours the terminal shows: 0, 8, 16 or more
    bool sgr0_ascii_ = false;  // sgr0 also puts the ASCII set in G0
    bool acs_enabled_ = false; // the entry's enacs was sent since the picture was lost
    glyph_table glyphs_;
    notice_words notice_words_;
    bool line_drawing_ = false; // some glyph is sent from the DEC graphics set
    int g0_ = -1;               // 1: G0 holds the DEC graphics set, 0: ASCII, -1: not known
    bool doubled_ = false;      // this frame's rows are double-width lines
    bool rows_doubled_ = false; // the terminal's rows were made double-width
    std::array<cell, screen::max_cols * screen::max_rows> front_{};
    int front_cols_ = 0; // 0: the terminal's picture is not known
    int front_rows_ = 0;
    bool fresh_ = false; // this pass draws every cell
    shape size_{0, 0};
    pen pen_;
    place at_;
    int cursor_shown_ = -1; // -1: not known
    bool notice_shown_ = false;
    int bottom_row_ = 0; // the terminal row under which the prompt goes; 0: nothing drawn
};

} // namespace console

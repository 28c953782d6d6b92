// SPDX-License-Identifier: GPL-2.0-or-later
// The renderer keeps a copy of what the terminal shows (the front buffer)
// and writes only the cells that differ from the new frame, walking them in
// reading order with the cheapest cursor move between them and only the
// colour parameters that change.
#include "console/terminal/render.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "console/cp857.hpp"
#include "console/palette.hpp"
#include "console/terminal/words.hpp"

namespace console {

namespace {

constexpr std::uint8_t full_block = 0xDB;
// More bells than this between two frames ring as this many: each one is
// a sound the user cannot tell from the next.
constexpr std::uint64_t max_bells = 16;

void number(std::string& out, int n) { out += std::to_string(n); }

std::string csi(int n, char final) {
    std::string s = "\x1b[";
    if (n != 1) number(s, n);
    s += final;
    return s;
}

std::string cup(int col, int row) {
    std::string s = "\x1b[";
    if (row != 1 || col != 1) number(s, row);
    if (col != 1) {
        s += ';';
        number(s, col);
    }
    s += 'H';
    return s;
}

int cell_width(const frame& f) { return terminal_columns_per_cell(f.cols); }

bool blank(std::uint8_t ch) { return cp857::glyph(ch) == U' '; }

void colour(std::string& out, colour_depth depth, int c, bool background) {
    if (!out.empty()) out += ';';
    const auto idx = static_cast<std::size_t>(c);
    switch (depth) {
    case colour_depth::truecolor: {
        const palette::rgb v = palette::vga[idx];
        out += background ? "48;2;" : "38;2;";
        number(out, v.r);
        out += ';';
        number(out, v.g);
        out += ';';
        number(out, v.b);
        break;
    }
    case colour_depth::palette256:
        out += background ? "48;5;" : "38;5;";
        number(out, palette::xterm_of[idx]);
        break;
    case colour_depth::ansi16:
        number(out, (c < 8 ? 30 : 90) + (background ? 10 : 0) + palette::ansi_of[idx % 8]);
        break;
    }
}

// The columns of a UTF-8 text of one-column characters (letters with or
// without their marks, digits, signs).
int columns(std::string_view utf8) {
    return static_cast<int>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The longest of the texts that fits in `width` columns (UTF-8).
std::string notice_text(const frame& f, int width, const notice_words& texts) {
    const int w = cell_width(f);
    const std::string need = std::to_string(f.cols * w) + "x" + std::to_string(f.rows);
    for (const std::string& s :
         {words::filled(texts.too_small, need), words::filled(texts.needed, need), need})
        if (columns(s) <= width) return s;
    return need.substr(0, static_cast<std::size_t>(std::max(width, 0)));
}

} // namespace

renderer::renderer(const terminal_description& terminal)
    : depth_(terminal.depth), caps_(terminal.caps), glyphs_(terminal.glyphs), notice_words_(terminal.notice) {
    line_drawing_ =
        std::any_of(glyphs_.begin(), glyphs_.end(), [](const glyph_bytes& g) { return g.line_drawing; });
}

// A full block is a blank on the block's colour, unless it blinks (a blank
// shows no blink); so is any block the character set lacks.
renderer::look renderer::seen(cell c) const {
    const int fg = c.attr & 15;
    const int blink = c.attr >> 7;
    if ((c.ch == full_block && blink == 0) || glyphs_[c.ch].size == 0) return {' ', {fg, fg, 0}};
    return {c.ch, {fg, c.attr >> 4 & 7, blink}};
}

// Two cells the terminal shows alike: the same, or the same glyph (any
// blank for a blank) in the same colours; a full block in colour c is a
// blank in c on c.
bool renderer::same_look(cell a, cell b) const {
    if (a == b) return true;
    const look p = seen(a), q = seen(b);
    return (p.ch == q.ch || (blank(p.ch) && blank(q.ch))) && p.colours == q.colours;
}

// A blank that an erase in its colours leaves as it should be: the erase
// takes the pen's colours but never its blink.
bool renderer::erasable(cell c) const {
    const look l = seen(c);
    return blank(l.ch) && l.colours.blink == 0;
}

// The colours of the most common erasable blank, as foreground * 16 +
// background; -1 when there is none.
int renderer::common_blank(const frame& f) const {
    std::array<int, 256> count{};
    for (int y = 1; y <= f.rows; ++y)
        for (int x = 1; x <= f.cols; ++x)
            if (const cell c = f.shown(x, y); erasable(c)) {
                const pen p = seen(c).colours;
                ++count[static_cast<std::size_t>(p.fg * 16 + p.bg)];
            }
    const auto most = std::max_element(count.begin(), count.end());
    return *most == 0 ? -1 : static_cast<int>(most - count.begin());
}

// Terminal columns the cursor moves for one cell: one on a double-width
// line, where each column is drawn two wide.
int renderer::step(const frame& f) const { return doubled_ ? 1 : cell_width(f); }
int renderer::terminal_col(const frame& f, int x) const { return step(f) * (x - 1) + 1; }

void renderer::invalidate() {
    front_cols_ = 0;
    front_rows_ = 0;
    pen_ = {};
    at_ = {};
    cursor_shown_ = -1;
    notice_shown_ = false;
    g0_ = -1;
}

void renderer::render(const frame& f, shape size, std::string& out) {
    if (f.redraw_all || size.cols != size_.cols || size.rows != size_.rows) invalidate();
    size_ = size;
    if (size.cols < f.cols * cell_width(f) || size.rows < f.rows) notice(f, size, out);
    else picture(f, out);
    out.append(static_cast<std::size_t>(std::min(f.bells, max_bells)), '\a');
}

void renderer::picture(const frame& f, std::string& out) {
    fresh_ = front_cols_ != f.cols || front_rows_ != f.rows;
    if (fresh_) {
        doubled_ = false;
        clear_in_colour(f, out);
        double_width(f, out);
    }
    if (!f.cursor_visible) show_cursor(false, out);
    for (int y = 1; y <= f.rows; ++y)
        if (fresh_ || !row_as_shown(f, y)) row(f, y, out);
    fresh_ = false;
    front_cols_ = f.cols;
    front_rows_ = f.rows;
    bottom_row_ = f.rows;
    if (!f.cursor_visible) return;
    move_to(f, terminal_col(f, std::clamp(f.cursor_x, 1, f.cols)), std::clamp(f.cursor_y, 1, f.rows), out);
    show_cursor(true, out);
}

// After a fresh clear: the rows of the 40-column mode made double-width
// where the terminal draws such lines, each cell then one column drawn two
// wide; the rows of another mode made single-width again where they were
// not (an erase of the whole screen makes them so on a DEC terminal, but
// not on every emulator).
void renderer::double_width(const frame& f, std::string& out) {
    const bool want = caps_.double_width_lines && f.cols == 40;
    if (!want && !rows_doubled_) return;
    for (int y = 1; y <= f.rows; ++y) {
        move_to(f, 1, y, out);
        out += want ? "\x1b#6" : "\x1b#5";
    }
    doubled_ = want;
    rows_doubled_ = want;
}

// Whether row `y` of the model is what the terminal shows, told with one
// comparison: the row under the mouse cursor is never taken so.
bool renderer::row_as_shown(const frame& f, int y) const {
    if (f.mouse_visible && f.mouse_y == y) return false;
    const std::size_t at = f.index(1, y);
    return std::memcmp(&f.cells[at], &front_[at], static_cast<std::size_t>(f.cols) * sizeof(cell)) == 0;
}

// The changed cells of one row, left to right; a run of blanks may go as
// one erase, a run of one glyph as one repeat.
void renderer::row(const frame& f, int y, std::string& out) {
    for (int x = 1; x <= f.cols;) {
        const cell c = f.shown(x, y);
        cell& old = front_[f.index(x, y)];
        if (!fresh_ && same_look(old, c)) {
            old = c; // the model's own cell, so that an unchanged row compares equal
            ++x;
        } else if (const int n = erase(f, x, y, out); n > 0) {
            x += n;
        } else {
            draw(f, x, y, c, out);
            old = c;
            x += 1 + repeat(f, x, y, out);
        }
    }
}

void renderer::restore(std::string& out) const {
    out += "\x1b[0m\x1b[?25h";
    if (line_drawing_) out += "\x1b(B";
    if (bottom_row_ == 0) return;
    out += cup(1, bottom_row_);
    out += "\r\n";
}

// The whole terminal blank in its own colours, so that what lies beyond the
// PC screen on a larger terminal is empty.
void renderer::clear(std::string& out) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    pen_ = {-1, -1, 0};
    at_ = {1, 1};
}

// A fresh frame on a terminal that erases in colour: erased in the colours
// of the most common blank, which every such blank then shows already. The
// columns beyond the picture would keep those colours, so only a terminal
// as wide as the picture is erased so; rows below it are erased again in
// the terminal's own colours.
void renderer::clear_in_colour(const frame& f, std::string& out) {
    const int key = caps_.erase_in_colour && size_.cols == f.cols * cell_width(f) ? common_blank(f) : -1;
    if (key < 0) return clear(out);
    const pen p{key >> 4, key & 15, 0};
    std::string sgr = "0";
    colour(sgr, depth_, p.fg, false);
    colour(sgr, depth_, p.bg, true);
    out += "\x1b[" + sgr + "m\x1b[H\x1b[2J";
    pen_ = p;
    at_ = {1, 1};
    // A cell that shows as the erased ones: a blank, or a full block where
    // the background is a bright colour.
    const cell erased = p.bg < 8 ? cell{' ', static_cast<std::uint8_t>(p.fg | p.bg << 4)}
                                 : cell{full_block, static_cast<std::uint8_t>(p.bg)};
    std::fill(front_.begin(), front_.end(), erased);
    fresh_ = false;
    if (size_.rows <= f.rows) return;
    out += cup(1, f.rows + 1) + "\x1b[0m\x1b[J";
    pen_ = {-1, -1, 0};
    at_ = {1, f.rows + 1};
}

// A run of blanks in one colour from `x`, erased when that is shorter than
// writing it: to the end of the line when the line ends with the picture,
// else as far as its last changed cell. Returns the cells it covered.
int renderer::erase(const frame& f, int x, int y, std::string& out) {
    const cell c = f.shown(x, y);
    if (!caps_.erase_in_colour || !erasable(c)) return 0;
    const look l = seen(c);
    // `l` does not blink, so the same colours are an erasable blank's.
    const auto same = [&](cell o) {
        const look m = seen(o);
        return blank(m.ch) && m.colours == l.colours;
    };
    int run = 1, changed = 1;
    for (; x + run <= f.cols && same(f.shown(x + run, y)); ++run)
        if (fresh_ || !same_look(front_[f.index(x + run, y)], f.shown(x + run, y))) changed = run + 1;
    const int w = step(f);
    const bool to_end = x + run > f.cols && size_.cols == f.cols * cell_width(f);
    const std::string seq = to_end ? std::string("\x1b[K") : csi(changed * w, 'X');
    const std::size_t skip = to_end ? 0 : csi(changed * w, 'C').size();
    if (seq.size() + skip >= static_cast<std::size_t>(changed * cell_width(f))) return 0;
    const int n = to_end ? run : changed;
    move_to(f, terminal_col(f, x), y, out);
    set_pen(l.colours, out);
    out += seq;
    for (int k = 0; k < n; ++k) front_[f.index(x + k, y)] = f.shown(x + k, y);
    return n;
}

// After the glyph at `x` was written: the same cell again over the run of
// equal cells that follows, as far as its last changed one, when the
// terminal repeats glyphs and that is shorter. Returns the cells repeated.
int renderer::repeat(const frame& f, int x, int y, std::string& out) {
    const cell c = f.shown(x, y);
    const glyph_bytes& g = glyphs_[seen(c).ch];
    if (!caps_.repeat || cell_width(f) != 1 || g.uncertain) return 0;
    // Some terminals (libvterm among them) take a repeat that ends next to
    // the right margin as one that reached it and wrap the next glyph: the
    // last two columns are written as glyphs.
    const int last = std::min(f.cols, size_.cols - 2);
    int run = 0, changed = 0;
    for (; x + run + 1 <= last && f.shown(x + run + 1, y) == c; ++run)
        if (fresh_ || !same_look(front_[f.index(x + run + 1, y)], c)) changed = run + 1;
    const std::string seq = csi(changed, 'b');
    if (changed == 0 || seq.size() >= static_cast<std::size_t>(changed) * g.size) return 0;
    out += seq;
    for (int k = 1; k <= changed; ++k) front_[f.index(x + k, y)] = c;
    advance(terminal_col(f, x + 1), changed, false);
    return changed;
}

// The terminal cannot hold the mode: say what is needed (the host asks the
// terminal to grow). Nothing of the picture is kept, so it is drawn whole
// once the terminal is large enough.
void renderer::notice(const frame& f, shape size, std::string& out) {
    front_cols_ = 0;
    front_rows_ = 0;
    if (notice_shown_ || size.cols < 1 || size.rows < 1) return;
    const std::string text = notice_text(f, size.cols, notice_words_);
    const int row = (size.rows + 1) / 2;
    clear(out);
    if (g0_ != 0 && line_drawing_) out += "\x1b(B";
    g0_ = 0;
    show_cursor(false, out);
    out += cup((size.cols - columns(text)) / 2 + 1, row);
    out += in_charset(text, glyphs_);
    at_ = {};
    notice_shown_ = true;
    bottom_row_ = row;
}

void renderer::draw(const frame& f, int x, int y, cell c, std::string& out) {
    const int col = terminal_col(f, x);
    const look l = seen(c);
    const bool unsure = glyphs_[l.ch].uncertain;
    const bool doubled_columns = step(f) == 2;
    if (doubled_columns && unsure) {
        // The blank half first: a glyph the terminal draws wide then covers
        // it, one it draws narrow leaves it, and either way the cell is whole.
        move_to(f, col + 1, y, out);
        set_pen(l.colours, out);
        out += ' ';
        advance(col + 1, 1, false);
        move_to(f, col, y, out);
        put_glyph(l.ch, out);
        advance(col, 1, true);
        return;
    }
    move_to(f, col, y, out);
    set_pen(l.colours, out);
    put_glyph(l.ch, out);
    if (doubled_columns) out += ' ';
    advance(col, step(f), unsure);
}

// The glyph's bytes, with G0 switched to the set they are in.
void renderer::put_glyph(std::uint8_t ch, std::string& out) {
    const glyph_bytes& g = glyphs_[ch];
    if (line_drawing_ && g0_ != static_cast<int>(g.line_drawing) && !blank(ch)) {
        out += g.line_drawing ? "\x1b(0" : "\x1b(B";
        g0_ = g.line_drawing;
    }
    out += g.view();
}

// After writing `n` cells from `col`: the terminal's advance is trusted only
// for glyphs of certain width, and not at the right margin, where the
// terminals differ on a pending wrap.
void renderer::advance(int col, int n, bool unsure) {
    const int margin = doubled_ ? size_.cols / 2 : size_.cols;
    const int next = col + n;
    at_.col = unsure || next > margin ? 0 : next;
    if (unsure && col >= margin) at_.row = 0;
}

void renderer::move_to(const frame& f, int col, int row, std::string& out) {
    if (at_.col == col && at_.row == row) return;
    std::string best = cup(col, row);
    const auto consider = [&best](std::string s) {
        if (s.size() < best.size()) best = std::move(s);
    };
    if (at_.row == row) {
        consider(col == 1 ? std::string("\r") : csi(col, 'G'));
        if (at_.col > 0 && col > at_.col) {
            consider(csi(col - at_.col, 'C'));
            std::string s;
            if (rewrite(f, at_.col, col, row, s, best.size())) consider(std::move(s));
        }
        if (at_.col > col && at_.col - col <= 3)
            consider(std::string(static_cast<std::size_t>(at_.col - col), '\b'));
    } else if (at_.row > 0 && row == at_.row + 1) {
        std::string s = "\r\n";
        if (col > 1) {
            std::string run;
            s += rewrite(f, 1, col, row, run, 5) ? run : csi(col - 1, 'C');
        }
        consider(std::move(s));
    }
    if (at_.row > 0 && row > at_.row && at_.col == col) consider(csi(row - at_.row, 'B'));
    out += best;
    at_ = {col, row};
}

// Moving right by writing again the unchanged cells in between, when they
// take the colours the terminal has now, need no change of G0, and are
// shorter than `limit`.
bool renderer::rewrite(const frame& f, int from, int to, int row, std::string& s, std::size_t limit) const {
    const int w = step(f);
    if (fresh_ || (from - 1) % w != 0 || (to - 1) % w != 0) return false;
    for (int x = (from - 1) / w + 1; x <= (to - 1) / w; ++x) {
        const look l = seen(f.shown(x, row));
        const glyph_bytes& g = glyphs_[l.ch];
        const bool same_set = !line_drawing_ || blank(l.ch) || g0_ == static_cast<int>(g.line_drawing);
        if (!(l.colours == pen_) || !same_set || g.uncertain) return false;
        s += g.view();
        if (w == 2) s += ' ';
        if (s.size() >= limit) return false;
    }
    return true;
}

void renderer::set_pen(pen want, std::string& out) {
    std::string p;
    if (want.fg != pen_.fg) colour(p, depth_, want.fg, false);
    if (want.bg != pen_.bg) colour(p, depth_, want.bg, true);
    if (want.blink != pen_.blink) p += p.empty() ? (want.blink ? "5" : "25") : (want.blink ? ";5" : ";25");
    if (p.empty()) return;
    out += "\x1b[";
    out += p;
    out += 'm';
    pen_ = want;
}

void renderer::show_cursor(bool on, std::string& out) {
    if (cursor_shown_ == static_cast<int>(on)) return;
    out += on ? "\x1b[?25h" : "\x1b[?25l";
    cursor_shown_ = on;
}

} // namespace console

// SPDX-License-Identifier: GPL-2.0-or-later
// The renderer keeps a copy of what the terminal shows (the front buffer)
// and writes only the cells that differ from the new frame, walking them in
// reading order with the cheapest cursor move between them and only the
// colour parameters that change.
#include "console/vt/render.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "console/cp857.hpp"
#include "console/format.hpp"
#include "console/palette.hpp"
#include "console/vt/columns.hpp"

namespace console {

namespace {

constexpr std::uint8_t full_block = 0xDB;
// More bells than this between two frames ring as this many: each one is
// a sound the user cannot tell from the next.
constexpr std::uint64_t max_bells = 16;

void number(std::string& out, int n) { out += std::to_string(n); }

int cell_width(const frame& f) { return terminal_columns_per_cell(f.cols); }

bool blank(std::uint8_t ch) { return cp857::glyph(ch) == U' '; }

// 24-bit and 256 colours beyond what the entry says: the SGR forms that a
// terminal proved it takes by its answers.
std::string extended_colour(colour_depth depth, int c, bool background) {
    const auto idx = static_cast<std::size_t>(c);
    std::string s = background ? "\x1b[48;" : "\x1b[38;";
    if (depth == colour_depth::truecolor) {
        const palette::rgb v = palette::vga[idx];
        s += "2;";
        number(s, v.r);
        s += ';';
        number(s, v.g);
        s += ';';
        number(s, v.b);
    } else {
        s += "5;";
        number(s, palette::xterm_of[idx]);
    }
    return s + 'm';
}

// The parameters of a select-graphic-rendition sequence (CSI ... m), or
// empty for any other string.
std::string_view sgr_parameters(std::string_view s) {
    if (s.size() < 3 || !s.starts_with("\x1b[") || !s.ends_with('m')) return {};
    const std::string_view p = s.substr(2, s.size() - 3);
    return p.find_first_not_of("0123456789;:") == std::string_view::npos && !p.empty() ? p
                                                                                       : std::string_view();
}

// Appends `next` to the pen's strings `parts`: two SGR sequences one after
// the other are one with both lists of parameters, as every terminal that
// reads SGR takes them.
void joined(std::string& parts, const std::string& next) {
    const std::string_view a = sgr_parameters(parts), b = sgr_parameters(next);
    if (a.empty() || b.empty()) {
        parts += next;
        return;
    }
    const char final = parts.back(); // the SGR's m
    parts.pop_back();
    parts += ';';
    parts += b;
    parts += final;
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
    for (const std::string& s : {filled(texts.too_small, need), filled(texts.needed, need), need})
        if (columns(s) <= width) return s;
    return need.substr(0, static_cast<std::size_t>(std::max(width, 0)));
}

} // namespace

namespace {

// The glyphs as the entry can send them: each DEC graphics character as the
// terminal's own for it (acsc), or its ASCII stand-in where the entry has no
// such set.
glyph_table in_entry_set(glyph_table t, const drawing_language& l) {
    for (std::size_t b = 0; b < t.size(); ++b) {
        glyph_bytes& g = t[b];
        if (!g.line_drawing) continue;
        const auto dec = static_cast<unsigned char>(g.bytes[0]);
        const char theirs = dec < l.acs.size() ? l.acs[dec] : '\0';
        if (!l.smacs.empty() && !l.rmacs.empty() && theirs != '\0') {
            g.bytes[0] = theirs;
            continue;
        }
        g = glyph_bytes{};
        g.bytes[0] = ascii_stand_in(static_cast<std::uint8_t>(b));
        g.size = 1;
    }
    return t;
}

// The colours a terminal shows: 256 (or 24-bit) where it was found to,
// else what its entry can set.
int colours_of(colour_depth depth, const drawing_language& l) {
    if (depth != colour_depth::ansi16) return 256;
    const std::size_t n = std::min(l.setaf.size(), l.setab.size());
    return n >= 16 ? 16 : n >= 8 ? 8 : 0;
}

} // namespace

renderer::renderer(const terminal_description& terminal)
    : depth_(terminal.depth), caps_(terminal.caps), lang_(terminal.language),
      colours_(colours_of(terminal.depth, terminal.language)),
      sgr0_ascii_(!lang_.rmacs.empty() && lang_.sgr0.find(lang_.rmacs) != std::string::npos),
      glyphs_(in_entry_set(terminal.glyphs, terminal.language)), notice_words_(terminal.notice) {
    line_drawing_ =
        std::any_of(glyphs_.begin(), glyphs_.end(), [](const glyph_bytes& g) { return g.line_drawing; });
}

// What a cell shows. A blank shows its background alone, so its foreground
// and blink are any. A full block is a blank on the block's colour, unless
// it blinks (a blank shows no blink) or the terminal has no bright
// backgrounds (eight colours: the glyph in bold); so is any block the
// character set lacks. Without colours, only glyphs and blink show.
renderer::look renderer::seen(cell c) const {
    const int fg = c.attr & 15;
    const int bg = c.attr >> 4 & 7;
    const int blink = c.attr >> 7;
    const bool missing = glyphs_[c.ch].size == 0;
    if (colours_ == 0) {
        if (blank(c.ch) || missing) return {' ', {any, -1, any, any}};
        return {c.ch, {-1, -1, blink, 0}};
    }
    const bool block = c.ch == full_block || missing;
    if (block && blink == 0 && (fg < 8 || colours_ >= 16)) return {' ', {fg, fg, any, any}};
    if (block && missing) return {' ', {any, fg & 7, any, any}};
    if (blank(c.ch)) return {' ', {any, bg, any, any}};
    return {c.ch, {fg, bg, blink, colours_ == 8 && fg >= 8 ? 1 : 0}};
}

bool renderer::fits(pen want, pen have) {
    const auto part = [](int w, int h) { return w == any || w == h; };
    return part(want.fg, have.fg) && want.bg == have.bg && part(want.blink, have.blink) &&
           part(want.bold, have.bold);
}

// Two cells the terminal shows alike: the same, or the same glyph in the
// same colours, or blanks on one colour; a full block in colour c is a
// blank on c.
bool renderer::same_look(cell a, cell b) const {
    if (a == b) return true;
    const look p = seen(a), q = seen(b);
    if (p.ch == ' ' && q.ch == ' ') return p.colours.bg == q.colours.bg;
    return p.ch == q.ch && p.colours == q.colours;
}

// A blank, which an erase in its background leaves as it should be.
bool renderer::erasable(cell c) const { return seen(c).ch == ' '; }

// The colours of the most common blank, as foreground * 16 + background
// (a full block's are its colour twice); -1 when there is none.
int renderer::common_blank(const frame& f) const {
    std::array<int, 256> count{};
    for (int y = 1; y <= f.rows; ++y)
        for (int x = 1; x <= f.cols; ++x)
            if (const cell c = f.shown(x, y); erasable(c)) {
                const pen p = seen(c).colours;
                const int fg = p.fg == any ? c.attr & 15 : p.fg;
                ++count[static_cast<std::size_t>(fg * 16 + p.bg)];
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
    acs_enabled_ = false;
}

void renderer::render(const frame& f, shape size, std::string& out) {
    if (f.redraw_all || size.cols != size_.cols || size.rows != size_.rows) invalidate();
    size_ = size;
    if (size.cols < f.cols * cell_width(f) || size.rows < f.rows) notice(f, size, out);
    else picture(f, out);
    for (std::uint64_t k = 0; k < std::min(f.bells, max_bells); ++k) out += lang_.bel;
}

int renderer::changed_cells(const frame& f) const {
    int n = 0;
    for (int y = 1; y <= f.rows; ++y)
        for (int x = 1; x <= f.cols; ++x) n += same_look(front_[f.index(x, y)], f.shown(x, y)) ? 0 : 1;
    return n;
}

// A frame that changes a third of the cells or more (a new screen after the
// program's clear) is drawn both over what is shown and from a clear in
// colour, and the shorter is sent.
void renderer::picture(const frame& f, std::string& out) {
    const bool lost = front_cols_ != f.cols || front_rows_ != f.rows;
    if (lost || !caps_.erase_in_colour || changed_cells(f) * 3 < f.cols * f.rows)
        return draw_picture(f, lost, out);
    renderer cleared = *this;
    std::string over, anew;
    draw_picture(f, false, over);
    cleared.draw_picture(f, true, anew);
    if (anew.size() < over.size()) {
        *this = std::move(cleared);
        out += anew;
    } else {
        out += over;
    }
}

void renderer::draw_picture(const frame& f, bool from_clear, std::string& out) {
    fresh_ = from_clear;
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
    out += lang_.sgr0;
    out += lang_.cnorm;
    if (line_drawing_ && !sgr0_ascii_) out += lang_.rmacs;
    if (bottom_row_ == 0) return;
    out += lang_.cup(bottom_row_ - 1, 0);
    out += lang_.cr;
    out += lang_.ind.empty() ? lang_.cud1 : lang_.ind;
}

void renderer::reset_pen(std::string& out) {
    out += lang_.sgr0;
    pen_ = {-1, -1, 0, 0};
    if (sgr0_ascii_) g0_ = 0;
}

// The whole screen erased (its `clear`, else home and erase to the end).
void renderer::erase_all(std::string& out) {
    out += lang_.clear.empty() ? (lang_.home.empty() ? lang_.cup(0, 0) : lang_.home) + lang_.ed : lang_.clear;
    at_ = {1, 1};
    if (line_drawing_ && !acs_enabled_) {
        // Where the graphics set is shifted in (SO), it is first put in G1.
        out += lang_.enacs;
        if (!lang_.enacs.empty()) g0_ = -1;
        acs_enabled_ = true;
    }
}

// The whole terminal blank in its own colours, so that what lies beyond the
// PC screen on a larger terminal is empty.
void renderer::clear(std::string& out) {
    reset_pen(out);
    erase_all(out);
}

// A fresh frame on a terminal that erases in colour: erased in the
// background of the most common blank, which every such blank then shows
// already. The columns beyond the picture would keep that colour, so only a
// terminal as wide as the picture is erased so; rows below it are erased
// again in the terminal's own colours.
void renderer::clear_in_colour(const frame& f, std::string& out) {
    const int key =
        caps_.erase_in_colour && colours_ > 0 && size_.cols == f.cols * cell_width(f) ? common_blank(f) : -1;
    if (key < 0) return clear(out);
    reset_pen(out);
    set_pen({key >> 4, key & 15, 0, 0}, out);
    erase_all(out);
    // A cell that shows as the erased ones: a blank, or a full block where
    // the background is a bright colour.
    const int bg = key & 15;
    const cell erased = bg < 8 ? cell{' ', static_cast<std::uint8_t>(bg << 4 | key >> 4)}
                               : cell{full_block, static_cast<std::uint8_t>(bg)};
    std::fill(front_.begin(), front_.end(), erased);
    fresh_ = false;
    if (size_.rows <= f.rows) return;
    move_to(f, 1, f.rows + 1, out);
    reset_pen(out);
    out += lang_.ed;
}

// A run of blanks in one colour from `x`, erased when that is shorter than
// writing it: to the end of the line when the line ends with the picture,
// else as far as its last changed cell. Returns the cells it covered.
int renderer::erase(const frame& f, int x, int y, std::string& out) {
    const cell c = f.shown(x, y);
    if ((!caps_.erase_in_colour && colours_ > 0) || !erasable(c)) return 0;
    // The run's pen takes a full block's foreground, so that the block is
    // that colour through and through.
    pen p = seen(c).colours;
    const auto same = [&](cell o) {
        const look m = seen(o);
        if (m.ch != ' ' || m.colours.bg != p.bg ||
            (m.colours.fg != any && p.fg != any && m.colours.fg != p.fg))
            return false;
        if (p.fg == any) p.fg = m.colours.fg;
        return true;
    };
    int run = 1, changed = 1;
    for (; x + run <= f.cols && same(f.shown(x + run, y)); ++run)
        if (fresh_ || !same_look(front_[f.index(x + run, y)], f.shown(x + run, y))) changed = run + 1;
    const int w = step(f);
    const bool to_end = x + run > f.cols && size_.cols == f.cols * cell_width(f) && !lang_.el.empty();
    if (!to_end && !lang_.ech.present()) return 0;
    const std::string seq = to_end ? lang_.el : lang_.ech(changed * w);
    const std::size_t skip = to_end ? 0 : lang_.cuf.present() ? lang_.cuf(changed * w).size() : 8;
    if (seq.size() + skip >= static_cast<std::size_t>(changed * cell_width(f))) return 0;
    const int n = to_end ? run : changed;
    move_to(f, terminal_col(f, x), y, out);
    set_pen(p, out);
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
    if (!caps_.repeat || !lang_.rep.present() || cell_width(f) != 1 || g.uncertain) return 0;
    // Some terminals (libvterm among them) take a repeat that ends next to
    // the right margin as one that reached it and wrap the next glyph: the
    // last two columns are written as glyphs.
    const int last = std::min(f.cols, size_.cols - 2);
    int run = 0, changed = 0;
    for (; x + run + 1 <= last && same_look(f.shown(x + run + 1, y), c); ++run)
        if (fresh_ || !same_look(front_[f.index(x + run + 1, y)], c)) changed = run + 1;
    if (changed == 0) return 0;
    const std::string seq = lang_.rep(0, changed + 1);
    if (seq.size() >= static_cast<std::size_t>(changed) * g.size) return 0;
    out += seq;
    for (int k = 1; k <= changed; ++k) front_[f.index(x + k, y)] = f.shown(x + k, y);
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
    if (g0_ != 0 && line_drawing_) out += lang_.rmacs;
    g0_ = 0;
    show_cursor(false, out);
    out += lang_.cup(row - 1, (size.cols - columns(text)) / 2);
    out += in_charset(text, glyphs_);
    at_ = {};
    notice_shown_ = true;
    bottom_row_ = row;
}

void renderer::draw(const frame& f, int x, int y, cell c, std::string& out) {
    const int col = terminal_col(f, x);
    look l = seen(c);
    // The mouse cursor moves on at once: over a block it is drawn by its
    // background alone, which keeps the pen's foreground for the stamps.
    if (f.mouse_at(x, y) && l.ch == ' ') l.colours.fg = any;
    const bool unsure = glyphs_[l.ch].uncertain;
    const bool doubled_columns = step(f) == 2;
    if (doubled_columns && unsure) {
        // The blank half first: a glyph the terminal draws wide then covers
        // it, one it draws narrow leaves it, and either way the cell is whole.
        move_to(f, col + 1, y, out);
        set_pen({any, l.colours.bg, any, any}, out);
        out += ' ';
        advance(col + 1, 1, false);
        move_to(f, col, y, out);
        set_pen(l.colours, out);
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

// The glyph's bytes, with the graphics set shifted in or out as they need.
void renderer::put_glyph(std::uint8_t ch, std::string& out) {
    const glyph_bytes& g = glyphs_[ch];
    if (line_drawing_ && g0_ != static_cast<int>(g.line_drawing) && !blank(ch)) {
        out += g.line_drawing ? lang_.smacs : lang_.rmacs;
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
    out += shortest_move(f, col, row);
    at_ = {col, row};
}

// The moves the entry has, the shortest kept: to the row's start, along the
// row, down, or by writing again what is there; cup wherever none applies.
std::string renderer::shortest_move(const frame& f, int col, int row) const {
    std::string best = col == 1 && row == 1 && !lang_.home.empty() ? lang_.home : lang_.cup(row - 1, col - 1);
    const auto consider = [&best](std::string s) {
        if (!s.empty() && s.size() < best.size()) best = std::move(s);
    };
    if (at_.row == row) {
        if (col == 1) consider(lang_.cr);
        else if (lang_.hpa.present()) consider(lang_.hpa(col - 1));
        if (at_.col > 0 && col > at_.col) {
            consider(right(col - at_.col));
            std::string s;
            if (rewrite(f, at_.col, col, row, s, best.size())) consider(std::move(s));
        }
        if (at_.col > col && at_.col - col <= 3 && !lang_.cub1.empty()) {
            std::string s;
            for (int k = 0; k < at_.col - col; ++k) s += lang_.cub1;
            consider(std::move(s));
        }
    } else if (at_.row > 0 && row == at_.row + 1 && !lang_.cr.empty() && !lang_.cud1.empty()) {
        std::string s = lang_.cr + lang_.cud1;
        std::string run;
        const std::string along = col == 1                          ? std::string()
                                  : rewrite(f, 1, col, row, run, 5) ? run
                                                                    : right(col - 1);
        if (col == 1 || !along.empty()) consider(s + along);
    }
    if (at_.row > 0 && row > at_.row && at_.col == col && lang_.cud.present())
        consider(lang_.cud(row - at_.row));
    if (at_.row > 0 && at_.col == col && lang_.vpa.present()) consider(lang_.vpa(row - 1));
    return best;
}

// `n` columns to the right: cuf1 for one, else cuf; empty where the entry
// has neither.
std::string renderer::right(int n) const {
    if (n == 1 && !lang_.cuf1.empty()) return lang_.cuf1;
    return lang_.cuf.present() ? lang_.cuf(n) : std::string();
}

// Moving right by writing again the unchanged cells in between, when they
// take the colours the terminal has now, need no change of set, and are
// shorter than `limit`.
bool renderer::rewrite(const frame& f, int from, int to, int row, std::string& s, std::size_t limit) const {
    const int w = step(f);
    if (fresh_ || (from - 1) % w != 0 || (to - 1) % w != 0) return false;
    for (int x = (from - 1) / w + 1; x <= (to - 1) / w; ++x) {
        const look l = seen(f.shown(x, row));
        const glyph_bytes& g = glyphs_[l.ch];
        const bool same_set = !line_drawing_ || blank(l.ch) || g0_ == static_cast<int>(g.line_drawing);
        if (!fits(l.colours, pen_) || !same_set || g.uncertain) return false;
        s += g.view();
        if (w == 2) s += ' ';
        if (s.size() >= limit) return false;
    }
    return true;
}

// Neither bold nor blink has an end of its own in terminfo: sgr0 ends them,
// and the colours are set again after it.
void renderer::set_pen(pen want, std::string& out) {
    if ((want.bold == 0 && pen_.bold != 0) || (want.blink == 0 && pen_.blink != 0)) reset_pen(out);
    if (want.fg == any) want.fg = pen_.fg;
    if (want.blink == any) want.blink = pen_.blink;
    if (want.bold == any) want.bold = pen_.bold;
    std::string parts;
    if (want.fg != pen_.fg && want.fg >= 0) joined(parts, colour(want.fg, false));
    if (want.bg != pen_.bg && want.bg >= 0) joined(parts, colour(want.bg, true));
    if (want.bold == 1 && pen_.bold != 1) joined(parts, lang_.bold);
    if (want.blink == 1 && pen_.blink != 1) joined(parts, lang_.blink);
    out += parts;
    pen_ = want;
}

// The entry's setaf or setab for PC colour `c`: its 256-colour entry
// nearest the VGA's, or its own eight or sixteen in the PC's order (on
// eight, a bright foreground is the dim one in bold). 24-bit colour, and 256
// where the entry has fewer, in the SGR forms the terminal proved it takes.
std::string renderer::colour(int c, bool background) const {
    const auto& table = background ? lang_.setab : lang_.setaf;
    if (depth_ == colour_depth::truecolor || (depth_ == colour_depth::palette256 && table.size() < 256))
        return extended_colour(depth_, c, background);
    const auto pc = static_cast<std::size_t>(c);
    const std::size_t i =
        depth_ == colour_depth::palette256
            ? static_cast<std::size_t>(palette::xterm_of[pc])
            : static_cast<std::size_t>(palette::ansi_of[pc % 8] + (c >= 8 && colours_ >= 16 ? 8 : 0));
    return i < table.size() ? table[i] : std::string();
}

void renderer::show_cursor(bool on, std::string& out) {
    if (cursor_shown_ == static_cast<int>(on) || lang_.civis.empty() || lang_.cnorm.empty()) return;
    out += on ? lang_.cnorm : lang_.civis;
    cursor_shown_ = on;
}

} // namespace console

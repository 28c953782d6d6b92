// SPDX-License-Identifier: GPL-2.0-or-later
// Row by row, a search over the cells of the row: each state is where the
// cursor stands with every changed cell before it done, and the colours
// set; from it, a cell is written (after only the colour codes it needs,
// and perhaps repeated), a run of blanks erased, or the cursor moved on to
// the next changed cell by the cheapest move. The best state for each set
// of colours at the end of a row goes on to the next changed row.
#include "floor.hpp"

#include <algorithm>
#include <map>

#include "console/cp857.hpp"
#include "console/palette.hpp"

namespace bench {

namespace {

using seen = floor_encoder::seen;
using pen = floor_encoder::pen;
using console::colour_depth;

std::string num(int n) { return std::to_string(n); }
// CSI with one number, the number left out where it is the default 1.
std::string csi1(int n, char final) { return "\x1b[" + (n == 1 ? std::string() : num(n)) + final; }

std::string colour(colour_depth d, int c, bool bg) {
    const auto i = static_cast<std::size_t>(c);
    if (d == colour_depth::truecolor) {
        const console::palette::rgb v = console::palette::vga[i];
        return (bg ? "48;2;" : "38;2;") + num(v.r) + ";" + num(v.g) + ";" + num(v.b);
    }
    if (d == colour_depth::palette256) return (bg ? "48;5;" : "38;5;") + num(console::palette::xterm_of[i]);
    return num((c < 8 ? 30 : 90) + (bg ? 10 : 0) + console::palette::ansi_of[i % 8]);
}

// The pen a cell needs from `p`: its foreground where it shows, its
// background, its blink where it shows.
pen needed(const pen& p, const seen& w) {
    return {w.fg < 0 ? p.fg : w.fg, w.bg, w.fg < 0 ? p.blink : w.blink};
}

// The shortest SGR from `a` to `b`: the changed parameters, or a reset and
// what `b` needs after it.
std::string sgr(colour_depth d, const pen& a, const pen& b, bool fg_shows) {
    if (a == b) return {};
    std::string inc, reset = "0";
    const auto add = [](std::string& s, const std::string& part) { s += (s.empty() ? "" : ";") + part; };
    if (b.fg != a.fg && b.fg >= 0) add(inc, colour(d, b.fg, false));
    if (b.bg != a.bg && b.bg >= 0) add(inc, colour(d, b.bg, true));
    if (b.blink != a.blink) add(inc, b.blink ? "5" : "25");
    if (b.fg >= 0 && fg_shows) add(reset, colour(d, b.fg, false));
    if (b.bg >= 0) add(reset, colour(d, b.bg, true));
    if (b.blink == 1) add(reset, "5");
    const bool reset_ok = fg_shows || b.fg < 0;
    const std::string& best = reset_ok && reset.size() < inc.size() ? reset : inc;
    return inc.empty() ? std::string() : "\x1b[" + best + "m";
}

std::string glyph_bytes(char32_t c) {
    std::string s;
    cp857::append_utf8(s, c);
    return s;
}

struct node {
    int cost = -1;
    std::string out;
};

} // namespace

std::vector<seen> seen_cells(const picture& p) {
    std::vector<seen> v;
    for (const console::cell c : p.cells) {
        const int fg = c.attr & 15, bg = c.attr >> 4 & 7, blink = c.attr >> 7;
        const char32_t g = cp857::glyph(c.ch);
        if (c.ch == 0xDB && blink == 0) v.push_back({U' ', -1, fg, 0});
        else if (g == U' ') v.push_back({U' ', -1, bg, 0});
        else v.push_back({g, fg, bg, blink, cp857::uncertain_width(c.ch)});
    }
    return v;
}

floor_encoder::floor_encoder(int cols, int rows, floor_options o) : cols_(cols), rows_(rows), o_(o) {}

// Erased in the background `bg` from a reset: every cell a blank on it.
std::string floor_encoder::clear_in(int bg, state& s, std::vector<seen>& shown) const {
    s = {1, 1, {-1, bg, 0}};
    shown.assign(static_cast<std::size_t>(cols_ * rows_), seen{U' ', -1, bg, 0});
    return "\x1b[0;" + colour(o_.depth, bg, true) + "m\x1b[H\x1b[2J";
}

std::string floor_encoder::encode(const picture& p) {
    const std::vector<seen> want = seen_cells(p);
    // The most common backgrounds of blanks, for a start from a clear.
    std::map<int, int> count;
    for (const seen& w : want)
        if (w.fg < 0) ++count[w.bg];
    std::vector<std::pair<int, int>> by(count.begin(), count.end());
    std::sort(by.begin(), by.end(), [](auto a, auto b) { return a.second > b.second; });
    std::string best;
    state best_state;
    if (known_) {
        state s = at_;
        best = rows_from(want, shown_, s);
        best_state = s;
    }
    for (std::size_t k = 0; k < std::min<std::size_t>(by.size(), 2); ++k) {
        state s;
        std::vector<seen> cleared;
        std::string out = clear_in(by[k].first, s, cleared);
        out += rows_from(want, cleared, s);
        if ((!known_ && k == 0) || out.size() < best.size()) best = out, best_state = s;
    }
    if (!known_) best = "\x1b[?25l" + best;
    shown_ = want;
    at_ = best_state;
    known_ = true;
    return best;
}

// Every changed row in order, from the cursor and pen in `s`; `s` ends
// where the last row leaves them.
std::string floor_encoder::rows_from(const std::vector<seen>& want, const std::vector<seen>& shown,
                                     state& s) const {
    const auto W = [&](int x, int y) { return want[static_cast<std::size_t>((y - 1) * cols_ + x - 1)]; };
    const auto S = [&](int x, int y) { return shown[static_cast<std::size_t>((y - 1) * cols_ + x - 1)]; };
    // The states at the end of the last row: pen -> (cursor, cost, bytes).
    struct end_state {
        state at;
        node n;
    };
    std::vector<end_state> ends = {{s, {0, {}}}};
    for (int y = 1; y <= rows_; ++y) {
        std::vector<bool> changed(static_cast<std::size_t>(cols_ + 2));
        bool any = false;
        for (int x = 1; x <= cols_; ++x)
            any |= (changed[static_cast<std::size_t>(x)] = !(W(x, y) == S(x, y)));
        if (!any) continue;
        const auto next_changed = [&](int x) {
            while (x <= cols_ && !changed[static_cast<std::size_t>(x)]) ++x;
            return x; // cols_ + 1: none
        };
        // Along the row from column a to b (> a): forward, to a column, or
        // the cells between written again in the pen they need.
        const auto along = [&](int a, int b, const pen& p) {
            std::string m = csi1(b, 'G');
            if (a > cols_) return b == 1 ? std::string("\r") : "\r" + csi1(b - 1, 'C');
            if (const std::string f = csi1(b - a, 'C'); f.size() < m.size()) m = f;
            std::string again;
            for (int x = a; x < b && again.size() < m.size(); ++x) {
                const seen w = W(x, y);
                if (!(needed(p, w) == p) || w.ch > 0x7F) {
                    again = m;
                    break;
                }
                again += glyph_bytes(w.ch);
            }
            return again.size() < m.size() ? again : m;
        };
        // To (x, y) from a state at the end of an earlier row.
        const auto enter = [&](const state& from, int x) {
            std::string m =
                x == 1 && y == 1 ? "\x1b[H" : "\x1b[" + num(y) + (x == 1 ? "" : ";" + num(x)) + "H";
            const auto consider = [&m](std::string c) {
                if (c.size() < m.size()) m = std::move(c);
            };
            if (from.row == y && from.col == 0) {
                consider(x == 1 ? "\r" : csi1(x, 'G'));
            } else if (from.row == y && from.col > 0) {
                if (from.col == x) return std::string();
                if (from.col < x || from.col > cols_) consider(along(from.col, x, from.p));
                else if (from.col - x <= 3)
                    consider(std::string(static_cast<std::size_t>(from.col - x), '\b'));
                consider(x == 1 ? "\r" : csi1(x, 'G'));
            } else if (from.row > 0) {
                if (y == from.row + 1) consider("\r\n" + (x == 1 ? std::string() : csi1(x - 1, 'C')));
                if (from.col == x && from.col <= cols_) {
                    if (y == from.row + 1) consider("\n");
                    if (y > from.row) consider(csi1(y - from.row, 'B'));
                    consider(csi1(y, 'd'));
                }
            }
            return m;
        };
        // nodes[x][pen]: the cursor at x, every changed cell before it done.
        // A node is unsure after a glyph of uncertain width: its column is
        // not known, and the next write is placed absolutely.
        std::vector<std::map<std::tuple<int, int, int, bool>, node>> nodes(
            static_cast<std::size_t>(cols_ + 2));
        const auto relax = [&](int x, const pen& p, int cost, const std::string& out, bool unsure = false) {
            node& n = nodes[static_cast<std::size_t>(x)][{p.fg, p.bg, p.blink, unsure}];
            if (n.cost < 0 || cost < n.cost) n = {cost, out};
        };
        const int first = next_changed(1);
        for (const end_state& e : ends) {
            const std::string m = enter(e.at, first);
            relax(first, e.at.p, e.n.cost + static_cast<int>(m.size()), e.n.out + m);
        }
        std::vector<end_state> next_ends;
        const auto finish = [&](int col, const pen& p, int cost, const std::string& out) {
            for (end_state& e : next_ends)
                if (e.at.p == p) {
                    if (cost < e.n.cost) e = {{col, y, p}, {cost, out}};
                    return;
                }
            next_ends.push_back({{col, y, p}, {cost, out}});
        };
        for (int x = 1; x <= cols_ + 1; ++x)
            for (const auto& [key, n0] : nodes[static_cast<std::size_t>(x)]) {
                const pen p{std::get<0>(key), std::get<1>(key), std::get<2>(key)};
                const bool unsure = std::get<3>(key);
                if (x > cols_ || next_changed(x) > cols_) {
                    finish(unsure ? 0 : x, p, n0.cost, n0.out);
                    continue;
                }
                if (!changed[static_cast<std::size_t>(x)]) {
                    const int to = next_changed(x);
                    const std::string m = unsure ? csi1(to, 'G') : along(x, to, p);
                    relax(to, p, n0.cost + static_cast<int>(m.size()), n0.out + m);
                    continue;
                }
                const std::string placed =
                    unsure ? (x == 1 ? std::string("\r") : csi1(x, 'G')) : std::string();
                const node n{n0.cost + static_cast<int>(placed.size()), n0.out + placed};
                const seen w = W(x, y);
                const pen q = needed(p, w);
                const std::string set = sgr(o_.depth, p, q, w.fg >= 0);
                const std::string g = glyph_bytes(w.ch);
                const std::string written = n.out + set + g;
                const int cost = n.cost + static_cast<int>(set.size() + g.size());
                relax(x + 1, q, cost, written, w.unsure);
                // The same look again: a repeat over the cells after it.
                if (o_.repeat && !w.unsure)
                    for (int k = 1; x + k <= cols_ - 2 && W(x + k, y) == w; ++k) {
                        const std::string r = csi1(k, 'b');
                        relax(x + k + 1, q, cost + static_cast<int>(r.size()), written + r);
                    }
                if (w.fg >= 0) continue;
                // A run of blanks on the same background: erased.
                const pen e{p.fg, w.bg, p.blink};
                const std::string es = sgr(o_.depth, p, e, false);
                int run = 0;
                while (x + run <= cols_ && W(x + run, y).fg < 0 && W(x + run, y).bg == w.bg) ++run;
                for (int k = 1; k <= run; ++k) {
                    if (x + k <= cols_ && k < run && changed[static_cast<std::size_t>(x + k)]) continue;
                    const std::string ech = n.out + es + csi1(k, 'X');
                    const int c =
                        n.cost + static_cast<int>(es.size()) + static_cast<int>(csi1(k, 'X').size());
                    const int to = next_changed(x + k);
                    if (to > cols_) finish(x, e, c, ech);
                    else {
                        const std::string m = along(x, to, e);
                        relax(to, e, c + static_cast<int>(m.size()), ech + m);
                    }
                }
                if (x + run > cols_) {
                    const std::string el = n.out + es + "\x1b[K";
                    finish(x, e, n.cost + static_cast<int>(es.size() + 3), el);
                }
            }
        std::sort(next_ends.begin(), next_ends.end(), [](auto& a, auto& b) { return a.n.cost < b.n.cost; });
        if (next_ends.size() > 8) next_ends.resize(8);
        ends = std::move(next_ends);
    }
    const end_state& b =
        *std::min_element(ends.begin(), ends.end(), [](auto& a, auto& c) { return a.n.cost < c.n.cost; });
    s = b.at;
    return b.n.out;
}

} // namespace bench

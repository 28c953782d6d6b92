// SPDX-License-Identifier: GPL-2.0-or-later
// Both drawers start from a terminal that shows nothing they know of, see
// the set-up frames (uncounted), then the counted ones, one refresh each.
#include "wire.hpp"

#include "console/cp857.hpp"
#include "console/palette.hpp"
#include "console/terminal/probe.hpp"
#include "curses_peer.hpp"
#include "testkit/emulator.hpp"

namespace bench {

namespace {

using testkit::emulator;

// A cell's colour as the one the PC colour `pc` comes to at `depth`.
bool same_colour(const testkit::rgb& got, int index, bool direct, int pc, console::colour_depth depth) {
    const auto i = static_cast<std::size_t>(pc);
    if (depth == console::colour_depth::truecolor) {
        const console::palette::rgb v = console::palette::vga[i];
        return direct && got == testkit::rgb{v.r, v.g, v.b};
    }
    return index == console::palette::xterm_of[i];
}

std::string where(int x, int y, const char* what) {
    return std::string(what) + " at column " + std::to_string(x) + ", row " + std::to_string(y);
}

// Empty when the emulator shows `want` in the colours of `depth`; else the
// first cell that differs. A blank compares by its background alone.
std::string differs(const emulator& term, const picture& want, console::colour_depth depth) {
    for (int y = 0; y < want.rows && y < term.rows(); ++y)
        for (int x = 0; x < want.cols && x < term.cols(); ++x) {
            const console::cell c = want.cells[static_cast<std::size_t>(y * want.cols + x)];
            const testkit::shown_cell got = term.at(x + 1, y + 1);
            const bool fg_ok = same_colour(got.fg, got.fg_index, got.fg_direct, c.attr & 15, depth);
            const bool bg_ok = same_colour(got.bg, got.bg_index, got.bg_direct, c.attr >> 4 & 7, depth);
            // A full block that does not blink is seen alike as its glyph in
            // its colour or as a blank on that colour (which ours draws).
            if (c.ch == 0xDB && c.attr < 0x80 && (got.ch == U' ' || got.ch == U'█')) {
                const bool block_ok =
                    got.ch == U' ' ? same_colour(got.bg, got.bg_index, got.bg_direct, c.attr & 15, depth)
                                   : fg_ok;
                if (!block_ok) return where(x + 1, y + 1, "another block colour");
                continue;
            }
            if (got.ch != cp857::glyph(c.ch)) return where(x + 1, y + 1, "another glyph");
            if (!bg_ok) return where(x + 1, y + 1, "another background");
            if (cp857::glyph(c.ch) != U' ' && !fg_ok) return where(x + 1, y + 1, "another foreground");
        }
    return {};
}

constexpr std::uint8_t mouse_cursor_mask = 0x77;

console::frame frame_of(const kept_frame& k) {
    console::frame f;
    f.cols = k.cols;
    f.rows = k.rows;
    f.cells = k.cells;
    f.cursor_visible = k.cursor_visible;
    f.mouse_visible = k.mouse_visible;
    f.mouse_x = k.mouse_x;
    f.mouse_y = k.mouse_y;
    return f;
}

picture picture_of(const kept_frame& k) {
    picture p{k.cols, k.rows, k.cells};
    if (k.mouse_visible)
        p.cells[static_cast<std::size_t>((k.mouse_y - 1) * k.cols + (k.mouse_x - 1))].attr ^=
            mouse_cursor_mask;
    return p;
}

// Every frame is checked on the emulated terminal as it is drawn, set-up included.
void check(emulator& term, const kept_frame& k, console::colour_depth depth, std::size_t index,
           std::string& mismatch) {
    if (!mismatch.empty()) return;
    const std::string d = differs(term, picture_of(k), depth);
    if (!d.empty()) mismatch = "frame " + std::to_string(index + 1) + ": " + d;
}

} // namespace

drawn ours(const scenario& s, console::colour_depth depth, std::string* last) {
    // The terminal the figures are for, named by its type alone: no
    // variable says which emulator it is. It is drawn in its entry's strings.
    console::terminal_description desc =
        console::probe::describe("xterm-256color", "", {}, console::read_terminfo("xterm-256color"), "UTF-8");
    desc.depth = depth;
    console::renderer r(desc);
    emulator term(s.size.cols, s.size.rows);
    drawn d;
    std::string out;
    std::size_t index = 0;
    const auto draw = [&](const kept_frame& k) {
        out.clear();
        r.render(frame_of(k), s.size, out);
        term.feed(out);
        check(term, k, depth, index++, d.mismatch);
        return out.size();
    };
    for (const kept_frame& k : s.setup) draw(k);
    for (const kept_frame& k : s.counted) d.bytes += draw(k);
    if (last != nullptr) *last = out;
    return d;
}

drawn curses(const scenario& s, std::string* all) {
    curses_peer peer(s.size.cols, s.size.rows);
    emulator term(s.size.cols, s.size.rows);
    drawn d;
    std::size_t fed = 0, index = 0;
    const auto draw = [&](const kept_frame& k) {
        const std::size_t n = peer.draw(picture_of(k));
        const std::string w = peer.written();
        term.feed(std::string_view(w).substr(fed));
        fed = w.size();
        check(term, k, console::colour_depth::palette256, index++, d.mismatch);
        return n;
    };
    for (const kept_frame& k : s.setup) draw(k);
    for (const kept_frame& k : s.counted) d.bytes += draw(k);
    if (all != nullptr) *all = peer.written();
    return d;
}

std::vector<wire_row> measure_wire(const std::vector<scenario>& scenarios) {
    std::vector<wire_row> rows;
    for (const scenario& s : scenarios) {
        const drawn a = ours(s, console::colour_depth::palette256);
        const drawn b = ours(s, console::colour_depth::truecolor);
        const drawn c = curses(s);
        std::string mismatch = !a.mismatch.empty()   ? "ours, 256 colours, " + a.mismatch
                               : !b.mismatch.empty() ? "ours, 24-bit, " + b.mismatch
                               : !c.mismatch.empty() ? "ncurses, " + c.mismatch
                                                     : "";
        rows.push_back({s.name, s.counted.size(), a.bytes, b.bytes, c.bytes, std::move(mismatch)});
    }
    return rows;
}

} // namespace bench

// SPDX-License-Identifier: GPL-2.0-or-later
// The bytes of each picture, side by side: ours (the renderer in the
// terminfo entry's strings, xterm-16color and xterm-256color, and 24-bit),
// ncurses's (the same cells redrawn by ncurses, one refresh a frame) and the
// floor (bench/floor.hpp), with and without REP. Every frame of every drawer
// is replayed through libvterm and held to the recorded picture.
#include <cstdio>
#include <string>

#include "console/palette.hpp"
#include "console/terminal/probe.hpp"
#include "console/vt/render.hpp"
#include "curses_peer.hpp"
#include "floor.hpp"
#include "scenarios.hpp"
#include "testkit/emulator.hpp"

namespace {

using bench::picture;
using console::colour_depth;

// Exclusive-or with this flips the three low bits of both the foreground and the background and
// leaves the bright bit (8) and the blink bit (0x80) alone: 0x1F becomes 0x68.
constexpr std::uint8_t mouse_cursor_mask = 0x77;

// Works on a copy, so the recorded frame keeps its own attributes. Mouse coordinates count from 1
// and must lie inside the picture: at column 3, row 2 of an 80-column frame the changed cell is
// index 82.
picture picture_of(const bench::kept_frame& k) {
    picture p{k.cols, k.rows, k.cells};
    if (k.mouse_visible)
        p.cells[static_cast<std::size_t>((k.mouse_y - 1) * k.cols + (k.mouse_x - 1))].attr ^=
            mouse_cursor_mask;
    return p;
}

// Unlike picture_of, this leaves the cells unmasked and hands the mouse position over beside them;
// the renderer's output is still held to picture_of, with the cursor drawn in.
console::frame frame_of(const bench::kept_frame& k) {
    console::frame f;
    f.cols = k.cols, f.rows = k.rows, f.cells = k.cells, f.cursor_visible = k.cursor_visible;
    f.mouse_visible = k.mouse_visible, f.mouse_x = k.mouse_x, f.mouse_y = k.mouse_y;
    return f;
}

// `pc` is a colour from a PC attribute, 0 to 15, used directly as the index into the palette
// tables.
bool same_colour(const testkit::shown_cell& got, bool background, int pc, colour_depth d) {
    const int index = background ? got.bg_index : got.fg_index;
    const auto i = static_cast<std::size_t>(pc);
    if (d == colour_depth::truecolor) {
        const console::palette::rgb v = console::palette::vga[i];
        const testkit::rgb c = background ? got.bg : got.fg;
        // The RGB value alone is not enough: the cell must also have been set by a direct colour,
        // not by an index that happens to look the same.
        return (background ? got.bg_direct : got.fg_direct) && c == testkit::rgb{v.r, v.g, v.b};
    }
    if (d == colour_depth::palette256) return index == console::palette::xterm_of[i];
    // The table covers the eight base colours and the bright half sits 8 higher, so 12 looks up
    // entry 4 and adds 8.
    return index == console::palette::ansi_of[i % 8] + (pc >= 8 ? 8 : 0);
}

// Empty when libvterm shows `p` as it is seen; else the first cell that is not.
std::string differs(const testkit::emulator& t, const picture& p, colour_depth d) {
    const auto want = bench::seen_cells(p);
    for (int y = 1; y <= p.rows; ++y)
        for (int x = 1; x <= p.cols; ++x) {
            const auto& w = want[static_cast<std::size_t>((y - 1) * p.cols + x - 1)];
            const testkit::shown_cell g = t.at(x, y);
            // A blank is held to its glyph and background only, since its foreground and blink
            // cannot be seen.
            bool ok = g.ch == w.ch && same_colour(g, true, w.bg, d);
            if (w.fg >= 0) ok = ok && same_colour(g, false, w.fg, d) && g.blink == (w.blink != 0);
            else if (g.ch == U'█') ok = same_colour(g, false, w.bg, d);
            if (!ok) return "column " + std::to_string(x) + ", row " + std::to_string(y);
        }
    return {};
}

// An empty `mismatch` means that each frame, set-up ones included, showed as recorded.
struct count {
    std::size_t bytes = 0;
    std::string mismatch;
};

// Draws the set-up frames uncounted, then the counted ones, each checked.
template <typename Draw> count measure(const bench::scenario& s, colour_depth d, Draw draw) {
    // One emulator lives through the whole scenario, so a frame that sends only changes is judged
    // on top of what earlier frames left. `draw` must therefore be called once per frame, in
    // order.
    testkit::emulator term(s.size.cols, s.size.rows);
    count c;
    std::size_t index = 0;
    const auto one = [&](const bench::kept_frame& k, bool counted) {
        const std::string out = draw(k);
        term.feed(out);
        if (counted) c.bytes += out.size();
        // Only the first mismatch is kept, as later ones may just follow from it. The number
        // includes set-up frames: after two of them, the first counted frame is frame 3.
        if (const std::string m = differs(term, picture_of(k), d); c.mismatch.empty() && !m.empty())
            c.mismatch = "frame " + std::to_string(index + 1) + ": " + m;
        ++index;
    };
    for (const auto& k : s.setup) one(k, false);
    for (const auto& k : s.counted) one(k, true);
    return c;
}

count ours(const bench::scenario& s, const char* term, colour_depth d) {
    console::terminal_description desc =
        console::probe::describe(term, "", {}, console::read_terminfo(term), "UTF-8");
    // Set before the renderer is built from the description; this lets the 24-bit count use the
    // strings of the xterm-256color entry.
    desc.depth = d;
    console::renderer r(desc);
    return measure(s, d, [&](const bench::kept_frame& k) {
        std::string out;
        r.render(frame_of(k), s.size, out);
        return out;
    });
}

count curses(const bench::scenario& s, bool sixteen) {
    bench::curses_peer peer(s.size.cols, s.size.rows, sixteen);
    // How much of the peer's file has already been replayed; written() returns everything from the
    // start each time.
    std::size_t fed = 0;
    return measure(s, sixteen ? colour_depth::ansi16 : colour_depth::palette256,
                   [&](const bench::kept_frame& k) {
                       peer.draw(picture_of(k));
                       const std::string w = peer.written();
                       // The first refresh's terminal set-up before its clear is the host's work.
                       const std::size_t from = fed == 0 ? w.find("\x1b[H\x1b[2J") : fed;
                       // Moved on only after `from` has taken the old value. If the first refresh
                       // ends at byte 900 with its clear at 60, that frame is bytes 60 to 899 and
                       // the next begins at 900.
                       fed = w.size();
                       return w.substr(fed == 0 ? 0 : from);
                   });
}

count floor_of(const bench::scenario& s, colour_depth d, bool repeat) {
    // The encoder outlives the single frame because it searches from the picture and cursor its
    // last call left; a new one starts from a clear.
    bench::floor_encoder e(s.size.cols, s.size.rows, {d, repeat});
    return measure(s, d, [&](const bench::kept_frame& k) { return e.encode(picture_of(k)); });
}

std::string cell(const count& c) { return std::to_string(c.bytes) + (c.mismatch.empty() ? "" : " (!)"); }

// A floor of zero bytes gives 0.00 instead of a division by zero; 300 bytes against 240 give 1.25.
std::string ratio(const count& a, const count& b) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f",
                  b.bytes == 0 ? 0.0 : static_cast<double>(a.bytes) / static_cast<double>(b.bytes));
    return buf;
}

} // namespace

int main() {
    // The twelve headings, the alignment row and the printf in the loop must keep the same column
    // order.
    std::puts("| Picture | Frames | Ours 16 | Ours 256 | Ours 24-bit | ncurses 16 | ncurses 256 | "
              "Floor 16, REP / none | Floor 256, REP / none | Floor 24-bit, REP / none | "
              "Ours / floor, 16 | Ours / floor, 256 |");
    std::puts("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|");
    // Gathered over all scenarios and sent to stderr after the table, so stdout holds nothing but
    // the table.
    std::string problems;
    for (const bench::scenario& s : bench::record_floor_scenarios()) {
        const count o16 = ours(s, "xterm-16color", colour_depth::ansi16);
        const count o256 = ours(s, "xterm-256color", colour_depth::palette256);
        const count o24 = ours(s, "xterm-256color", colour_depth::truecolor);
        const count c16 = curses(s, true), c256 = curses(s, false);
        const count f16r = floor_of(s, colour_depth::ansi16, true),
                    f16 = floor_of(s, colour_depth::ansi16, false);
        const count f256r = floor_of(s, colour_depth::palette256, true);
        const count f256 = floor_of(s, colour_depth::palette256, false);
        const count f24r = floor_of(s, colour_depth::truecolor, true);
        const count f24 = floor_of(s, colour_depth::truecolor, false);
        // xterm's family repeats nothing for us: the floor without REP is the one to meet.
        std::printf("| %s | %zu | %s | %s | %s | %s | %s | %s / %s | %s / %s | %s / %s | %s | %s |\n",
                    s.name.c_str(), s.counted.size(), cell(o16).c_str(), cell(o256).c_str(),
                    cell(o24).c_str(), cell(c16).c_str(), cell(c256).c_str(), cell(f16r).c_str(),
                    cell(f16).c_str(), cell(f256r).c_str(), cell(f256).c_str(), cell(f24r).c_str(),
                    cell(f24).c_str(), ratio(o16, f16).c_str(), ratio(o256, f256).c_str());
        // Spelling out the first pair gives the braced list its element type, a label and a
        // pointer to a count, which the other entries then convert to.
        for (const auto& [what, c] : {std::pair{"ours 16", &o16},
                                      {"ours 256", &o256},
                                      {"ours 24-bit", &o24},
                                      {"ncurses 16", &c16},
                                      {"ncurses 256", &c256},
                                      {"floor 16 REP", &f16r},
                                      {"floor 16", &f16},
                                      {"floor 256 REP", &f256r},
                                      {"floor 256", &f256},
                                      {"floor 24-bit REP", &f24r},
                                      {"floor 24-bit", &f24}})
            if (!c->mismatch.empty()) problems += s.name + ", " + what + ": " + c->mismatch + "\n";
    }
    if (!problems.empty()) std::fprintf(stderr, "pictures not as recorded (!):\n%s", problems.c_str());
    // A mismatch in any drawer, the reference ones included, makes the exit status 1, though the
    // table is printed in full.
    return problems.empty() ? 0 : 1;
}

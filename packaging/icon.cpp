// SPDX-License-Identifier: GPL-2.0-or-later
// icon PROGRAM FILE: runs the program's own code headless to one of its
// screens and writes a square piece of that screen as an SVG icon, cell by
// cell as a VGA shows it: the background, then the glyph in the foreground
// colour; blocks and the box-drawing lines as shapes, any other glyph as a
// character of a monospace font. The build makes the desktop icons with it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/cp857.hpp"
#include "console/headless.hpp"
#include "console/terminal_palette.hpp"

namespace reelmatik {
void ekran();
void makinaciz();
void menu();
void sayibul();
} // namespace reelmatik
namespace cizim {
void main();
} // namespace cizim

namespace {

// --- the screens ---------------------------------------------------------------

// The piece of a screen that becomes the icon, in console positions, and the
// size of one cell in pixels (a VGA's 8 by 16 font at 25 rows, 8 by 8 at 50).
struct piece {
    int x1, y1, cols, rows;
    int cell_w, cell_h;
};

// The play screen with the reels stopped on three hearts: the machine's
// symbol strip and its three reel windows.
void play_and_spin() {
    reelmatik::ekran();
    reelmatik::makinaciz();
    reelmatik::menu();
    reelmatik::sayibul();
}
console::screen reelmatik_screen() {
    console::headless_host::options o;
    o.wall_start = (std::int64_t{25'000} << 16) + 178; // a clock whose seed draws 3, 3, 3
    console::headless_host h(o);
    h.input_at(60'000, "x"); // the key after the result: the script ends at the next wait
    console::screen end;
    console::run(h, play_and_spin, [&](console::session& s) { end = s.model; });
    return end;
}
constexpr piece reelmatik_piece{12, 3, 24, 12, 8, 16};

// The drawing screen's palette beside the canvas, with a red line and a blue
// stamp of the big brush painted on it.
void press(console::headless_host& h, std::uint64_t pass, int col, int row, bool drag = false) {
    h.input_after_call(3, pass,
                       drag ? console::term::sgr_move(col, row, 0) : console::term::sgr_press(0, col, row));
}
void release(console::headless_host& h, std::uint64_t pass, int col, int row) {
    h.input_after_call(3, pass, console::term::sgr_release(0, col, row));
}
console::screen cizim_screen() {
    console::headless_host h;
    std::uint64_t pass = 0;
    const auto click = [&](int col, int row) { press(h, ++pass, col, row), release(h, ++pass, col, row); };
    click(7, 15); // red
    for (int i = 0; i < 9; ++i) press(h, ++pass, 14 + i, 12 + i, i > 0);
    release(h, ++pass, 22, 20);
    click(3, 13); // blue
    click(3, 41); // the big brush
    click(19, 26);
    console::screen end;
    console::run(h, cizim::main, [&](console::session& s) { end = s.model; });
    return end;
}
constexpr piece cizim_piece{5, 11, 20, 20, 8, 8};

// --- drawing one cell ------------------------------------------------------------

std::string colour(int c) {
    const console::palette::rgb v = console::palette::vga[static_cast<std::size_t>(c & 15)];
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "#%02X%02X%02X", v.r, v.g, v.b);
    return text.data();
}

std::string num(double v) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%g", v);
    return text.data();
}

struct box {
    double x, y, w, h;
};

std::string rect(box b, int c, double opacity = 1) {
    std::string s = "<rect x=\"" + num(b.x) + "\" y=\"" + num(b.y) + "\" width=\"" + num(b.w) +
                    "\" height=\"" + num(b.h) + "\" fill=\"" + colour(c) + '"';
    if (opacity < 1) s += " fill-opacity=\"" + num(opacity) + '"';
    return s + "/>\n";
}

// The block elements: the part of the cell each one fills, and how densely.
struct block {
    char32_t c;
    double x, y, w, h, opacity;
};
constexpr std::array<block, 8> blocks = {{
    {U'█', 0, 0, 1, 1, 1},
    {U'▄', 0, 0.5, 1, 0.5, 1},
    {U'▀', 0, 0, 1, 0.5, 1},
    {U'▌', 0, 0, 0.5, 1, 1},
    {U'▐', 0.5, 0, 0.5, 1, 1},
    {U'░', 0, 0, 1, 1, 0.25},
    {U'▒', 0, 0, 1, 1, 0.5},
    {U'▓', 0, 0, 1, 1, 0.75},
}};

// The box-drawing lines: the weight of the arm towards each side (0 none,
// 1 single, 2 double), up, down, left, right.
struct arms {
    char32_t c;
    std::array<int, 4> weight;
};
enum side { up, down, left, right };
constexpr std::array<arms, 22> lines = {{
    {U'─', {0, 0, 1, 1}}, {U'│', {1, 1, 0, 0}}, {U'┌', {0, 1, 0, 1}}, {U'┐', {0, 1, 1, 0}},
    {U'└', {1, 0, 0, 1}}, {U'┘', {1, 0, 1, 0}}, {U'├', {1, 1, 0, 1}}, {U'┤', {1, 1, 1, 0}},
    {U'┬', {0, 1, 1, 1}}, {U'┴', {1, 0, 1, 1}}, {U'┼', {1, 1, 1, 1}}, {U'═', {0, 0, 2, 2}},
    {U'║', {2, 2, 0, 0}}, {U'╔', {0, 2, 0, 2}}, {U'╗', {0, 2, 2, 0}}, {U'╚', {2, 0, 0, 2}},
    {U'╝', {2, 0, 2, 0}}, {U'╠', {2, 2, 0, 2}}, {U'╣', {2, 2, 2, 0}}, {U'╦', {0, 2, 2, 2}},
    {U'╩', {2, 0, 2, 2}}, {U'╬', {2, 2, 2, 2}},
}};

// One line of an arm: from `from` to the cell's edge on its side, at `offset`
// across it, all in units of the distance between a double line's strokes.
std::string arm_line(box b, side s, double from, double offset, int c) {
    const double cx = b.x + b.w / 2, cy = b.y + b.h / 2, d = b.w / 4, t = b.w / 8;
    const bool vertical = s == up || s == down;
    const double sign = (s == up || s == left) ? -1 : 1;
    const double start = (vertical ? cy : cx) + sign * from * d;
    const double end = vertical ? (s == up ? b.y : b.y + b.h) : (s == left ? b.x : b.x + b.w);
    const double lo = std::min(start, end) - t / 2, len = std::abs(end - start) + t;
    if (vertical) return rect({cx + offset * d - t / 2, lo, t, len}, c);
    return rect({lo, cy + offset * d - t / 2, len, t}, c);
}

// A double arm's two strokes: the one on a side with an arm stops short of
// the crossing (the inner corner), the other reaches round to meet the arm
// across (the outer corner), and both run through where nothing crosses.
std::string arm(box b, const arms& a, side s, int c) {
    const bool vertical = s == up || s == down;
    if (a.weight[s] == 1) return arm_line(b, s, 0, 0, c);
    std::string out;
    for (const int across : {-1, 1}) {
        const side beside = vertical ? (across < 0 ? left : right) : (across < 0 ? up : down);
        const side other = vertical ? (across < 0 ? right : left) : (across < 0 ? down : up);
        const double from = a.weight[beside] ? 1 : a.weight[other] ? -1 : 0;
        out += arm_line(b, s, from, across, c);
    }
    return out;
}

std::string text_glyph(box b, char32_t g, int c) {
    std::array<char, 16> ref{};
    std::snprintf(ref.data(), ref.size(), "&#x%X;", static_cast<unsigned>(g));
    return "<text x=\"" + num(b.x + b.w / 2) + "\" y=\"" + num(b.y + b.h * 0.8) + "\" font-size=\"" +
           num(b.h * 0.9) + "\" fill=\"" + colour(c) + "\">" + ref.data() + "</text>\n";
}

// The glyph of one cell over its background.
std::string glyph(box b, console::cell cell) {
    const char32_t g = cp857::glyph(cell.ch);
    const int fg = cell.attr & 0x0F;
    if (g == U' ') return {};
    for (const block& k : blocks)
        if (k.c == g) return rect({b.x + k.x * b.w, b.y + k.y * b.h, k.w * b.w, k.h * b.h}, fg, k.opacity);
    for (const arms& a : lines) {
        if (a.c != g) continue;
        std::string out;
        for (const side s : {up, down, left, right})
            if (a.weight[s]) out += arm(b, a, s, fg);
        return out;
    }
    return text_glyph(b, g, fg);
}

// --- the icon -----------------------------------------------------------------

std::string svg(const console::screen& s, piece p) {
    const int w = p.cols * p.cell_w, h = p.rows * p.cell_h;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      num(w) + "\" height=\"" + num(h) + "\" viewBox=\"0 0 " + num(w) + ' ' + num(h) +
                      "\" shape-rendering=\"crispEdges\" font-family=\"DejaVu Sans Mono, monospace\" "
                      "text-anchor=\"middle\">\n";
    for (int pass = 0; pass < 2; ++pass)
        for (int row = 0; row < p.rows; ++row)
            for (int col = 0; col < p.cols; ++col) {
                const console::cell c = s.at(p.x1 + col, p.y1 + row);
                const box b{double(col * p.cell_w), double(row * p.cell_h), double(p.cell_w),
                            double(p.cell_h)};
                out += pass == 0 ? rect(b, (c.attr >> 4) & 7) : glyph(b, c);
            }
    return out + "</svg>\n";
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view program = argc == 3 ? argv[1] : "";
    if (program != "reelmatik" && program != "cizim") {
        std::fprintf(stderr, "usage: icon reelmatik|cizim FILE.svg\n");
        return 2;
    }
    const std::string text =
        program == "reelmatik" ? svg(reelmatik_screen(), reelmatik_piece) : svg(cizim_screen(), cizim_piece);
    std::ofstream file(argv[2]);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "icon: could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

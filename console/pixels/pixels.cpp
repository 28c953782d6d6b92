// SPDX-License-Identifier: GPL-2.0-or-later
// The pixel renderer: each cell's glyph rows in its two colours, the blink
// bit as a real blink, the mouse cell in its attribute XOR 77h, the text
// cursor as the two scan lines near the bottom of its cell.
#include "console/pixels/pixels.hpp"

#include <algorithm>
#include <array>
#include <cassert>

#include "console/palette.hpp"
#include "console_fonts.hpp"

namespace console::pixels {

namespace {

constexpr std::array<std::uint32_t, 16> colours = [] {
    std::array<std::uint32_t, 16> c{};
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = rgba(palette::vga[i].r, palette::vga[i].g, palette::vga[i].b);
    return c;
}();

// How one cell looks at a phase: its glyph, its two colours, the cursor.
struct look {
    std::uint8_t ch;
    std::uint8_t fg, bg;
    bool cursor;
    friend constexpr bool operator==(look, look) = default;
};

look look_of(const frame& f, int x, int y, phase p) {
    const cell c = f.shown(x, y);
    const unsigned attr = c.attr;
    const auto bg = static_cast<std::uint8_t>((attr >> 4U) & 7U);
    const auto fg = static_cast<std::uint8_t>((attr & 0x80U) != 0 && !p.text ? bg : attr & 15U);
    const bool cursor = f.cursor_visible && p.cursor && x == f.cursor_x && y == f.cursor_y;
    return {c.ch, fg, bg, cursor};
}

// Where a frame's cells land: 8x16 glyphs for 25 rows, 8x8 for 50, each
// pixel doubled across in the 40-column mode.
struct layout {
    const std::uint8_t* font;
    int height;
    int scale;
    explicit layout(const frame& f)
        : font(f.rows > 25 ? fonts::cp857_8x8.data() : fonts::cp857_8x16.data()),
          height(f.rows > 25 ? fonts::cp857_8x8_height : fonts::cp857_8x16_height),
          scale(picture_width / 8 / f.cols) {}
};

void paint_look(const layout& l, int x, int y, look k, std::uint8_t cursor_colour,
                std::span<std::uint32_t> out) {
    const int x0 = (x - 1) * 8 * l.scale, y0 = (y - 1) * l.height;
    const std::uint8_t* rows = l.font + k.ch * l.height;
    // The BIOS's underline cursor: scan lines 13 and 14 of 16, 6 and 7 of 8.
    const int cursor_top = l.height == 16 ? 13 : l.height - 2;
    for (int r = 0; r < l.height; ++r) {
        const bool underline = k.cursor && r >= cursor_top && r < cursor_top + 2;
        const unsigned bits = underline ? 0xFFU : rows[r];
        const std::uint32_t fg = colours[underline ? cursor_colour : k.fg], bg = colours[k.bg];
        std::uint32_t* line = &out[static_cast<std::size_t>((y0 + r) * picture_width + x0)];
        for (int px = 0; px < 8; ++px) {
            const std::uint32_t c = (bits & (0x80U >> static_cast<unsigned>(px))) != 0 ? fg : bg;
            for (int i = 0; i < l.scale; ++i) *line++ = c;
        }
    }
}

// The cursor takes the cell's own foreground, blinking or not.
std::uint8_t cursor_colour(const frame& f, int x, int y) { return f.at(x, y).attr & 15U; }

} // namespace

bool blinks(const frame& f) {
    return f.cursor_visible ||
           std::any_of(f.cells.begin(), f.cells.end(), [](cell c) { return (c.attr & 0x80) != 0; });
}

void paint(const frame& f, phase p, std::span<std::uint32_t> out) {
    assert(out.size() >= count && f.cols > 0 && f.rows > 0);
    const layout l(f);
    for (int y = 1; y <= f.rows; ++y)
        for (int x = 1; x <= f.cols; ++x)
            paint_look(l, x, y, look_of(f, x, y, p), cursor_colour(f, x, y), out);
}

area paint_changes(const frame& now, phase p, const frame& before, phase was, std::span<std::uint32_t> out) {
    if (now.cols != before.cols || now.rows != before.rows) {
        paint(now, p, out);
        return {0, 0, picture_width, picture_height};
    }
    const layout l(now);
    const int w = 8 * l.scale;
    // A cell that holds what it held can still look different where the
    // pointer or the cursor was or is, or when it blinks and the phase moved.
    constexpr std::size_t none = ~std::size_t{0};
    const std::array<std::size_t, 4> marked = {
        now.mouse_visible ? now.index(now.mouse_x, now.mouse_y) : none,
        before.mouse_visible ? now.index(before.mouse_x, before.mouse_y) : none,
        now.cursor_visible ? now.index(now.cursor_x, now.cursor_y) : none,
        before.cursor_visible ? now.index(before.cursor_x, before.cursor_y) : none};
    const bool text_moved = p.text != was.text;
    area a{picture_width, picture_height, 0, 0};
    for (int y = 1; y <= now.rows; ++y)
        for (int x = 1; x <= now.cols; ++x) {
            const std::size_t at = now.index(x, y);
            const cell c = now.cells[at];
            if (c == before.cells[at] && !(text_moved && (c.attr & 0x80) != 0) &&
                std::find(marked.begin(), marked.end(), at) == marked.end())
                continue;
            const look k = look_of(now, x, y, p);
            if (k == look_of(before, x, y, was) && cursor_colour(now, x, y) == cursor_colour(before, x, y))
                continue;
            paint_look(l, x, y, k, cursor_colour(now, x, y), out);
            a = {std::min(a.x0, (x - 1) * w), std::min(a.y0, (y - 1) * l.height), std::max(a.x1, x * w),
                 std::max(a.y1, y * l.height)};
        }
    return a.x0 < a.x1 ? a : area{};
}

} // namespace console::pixels

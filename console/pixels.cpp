// SPDX-License-Identifier: GPL-2.0-or-later
// The pixel renderer: each cell's glyph rows in its two colours, the blink
// bit as a real blink, the mouse cell in its attribute XOR 77h, the text
// cursor as the two scan lines near the bottom of its cell.
#include "pixels.hpp"

#include <algorithm>
#include <array>
#include <cassert>

#include "console_fonts.hpp"
#include "terminal_palette.hpp"

namespace console::pixels {

namespace {

constexpr std::array<std::uint32_t, 16> colours = [] {
    std::array<std::uint32_t, 16> c{};
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = rgba(palette::vga[i].r, palette::vga[i].g, palette::vga[i].b);
    return c;
}();

// Where one cell lands in the picture, and how it is drawn.
struct cell_box {
    int x0, y0;               // top-left pixel
    int scale;                // pixels across per font pixel: 2 in the 40-column mode
    int height;               // font rows = pixel rows
    const std::uint8_t* rows; // the glyph's rows
};

void paint_cell(const cell_box& box, std::uint32_t fg, std::uint32_t bg, std::span<std::uint32_t> out) {
    for (int r = 0; r < box.height; ++r) {
        const unsigned bits = box.rows[r];
        std::uint32_t* line = &out[static_cast<std::size_t>((box.y0 + r) * width + box.x0)];
        for (int px = 0; px < 8; ++px) {
            const std::uint32_t c = (bits & (0x80U >> static_cast<unsigned>(px))) != 0 ? fg : bg;
            for (int k = 0; k < box.scale; ++k) *line++ = c;
        }
    }
}

// The BIOS's underline cursor: scan lines 13 and 14 of 16, 6 and 7 of 8.
void paint_cursor(const cell_box& box, std::uint32_t fg, std::span<std::uint32_t> out) {
    const int first = box.height == 16 ? 13 : box.height - 2;
    for (int r = first; r < first + 2; ++r) {
        auto* line = &out[static_cast<std::size_t>((box.y0 + r) * width + box.x0)];
        std::fill_n(line, 8 * box.scale, fg);
    }
}

} // namespace

bool blinks(const frame& f) {
    return f.cursor_visible ||
           std::any_of(f.cells.begin(), f.cells.end(), [](cell c) { return (c.attr & 0x80) != 0; });
}

void paint(const frame& f, phase p, std::span<std::uint32_t> out) {
    assert(out.size() >= count && f.cols > 0 && f.rows > 0);
    const bool small = f.rows > 25;
    const std::uint8_t* font = small ? fonts::cp857_8x8.data() : fonts::cp857_8x16.data();
    const int height = small ? fonts::cp857_8x8_height : fonts::cp857_8x16_height;
    const int scale = width / 8 / f.cols;
    for (int y = 1; y <= f.rows; ++y) {
        for (int x = 1; x <= f.cols; ++x) {
            const cell c = f.cells[static_cast<std::size_t>((y - 1) * f.cols + (x - 1))];
            const bool pointer = f.mouse_visible && x == f.mouse_x && y == f.mouse_y;
            const unsigned attr = pointer ? c.attr ^ 0x77U : c.attr;
            const std::uint32_t bg = colours[(attr >> 4U) & 7U];
            const std::uint32_t fg = (attr & 0x80U) != 0 && !p.text ? bg : colours[attr & 15U];
            const cell_box box{(x - 1) * 8 * scale, (y - 1) * height, scale, height, font + c.ch * height};
            paint_cell(box, fg, bg, out);
            if (f.cursor_visible && p.cursor && x == f.cursor_x && y == f.cursor_y)
                paint_cursor(box, colours[attr & 15U], out);
        }
    }
}

} // namespace console::pixels

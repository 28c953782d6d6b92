// SPDX-License-Identifier: GPL-2.0-or-later
// The screen model as a VGA's text mode draws it: its picture of RGBA
// pixels, each cell from the code page's own bitmap font. 80x25 uses the
// 8x16 font, 80x50 the 8x8 one, and the 40-column mode the 8x16 font with
// every pixel doubled across. Cells are 8 pixels wide, so one unit of the
// PC mouse driver is one pixel. Pure: a frame and a time in, pixels out.
#pragma once

#include <cstdint>
#include <span>

#include "console/host.hpp"
#include "console/screen.hpp"

namespace console::pixels {

inline constexpr std::size_t count = std::size_t{picture_width} * picture_height;

// What blinks is visible now. The VGA's blink comes from its 70 Hz frame
// count: the cursor changes every 8 frames, blinking text every 16.
struct phase {
    bool text = true;   // characters with the blink bit are shown
    bool cursor = true; // the text cursor is shown
    friend constexpr bool operator==(phase, phase) = default;
};
constexpr phase phase_at(std::int64_t ms) {
    const std::int64_t frames = ms * 70 / 1000;
    return {frames / 16 % 2 == 0, frames / 8 % 2 == 0};
}
// The first millisecond after `ms` at which the phase may change.
constexpr std::int64_t next_change_ms(std::int64_t ms) {
    const std::int64_t eighths = ms * 70 / 8000 + 1; // blocks of 8 frames
    return (eighths * 8000 + 69) / 70;
}
// Whether anything in `f` changes with the phase (blinking cells, the cursor).
bool blinks(const frame& f);

// One pixel as a canvas holds it: bytes R, G, B, A in memory order.
constexpr std::uint32_t rgba(int r, int g, int b) {
    return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8U |
           static_cast<std::uint32_t>(b) << 16U | 0xFF000000U;
}

// Draws `f` into `out` (count pixels, row by row).
void paint(const frame& f, phase p, std::span<std::uint32_t> out);

// A rectangle of pixels, from (x0, y0) up to but not including (x1, y1);
// empty when x0 == x1.
struct area {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend constexpr bool operator==(area, area) = default;
};
// Brings `out`, which shows `before` at phase `was`, to `now` at phase `p`
// by drawing only the cells that look different; returns the area drawn.
area paint_changes(const frame& now, phase p, const frame& before, phase was, std::span<std::uint32_t> out);

} // namespace console::pixels

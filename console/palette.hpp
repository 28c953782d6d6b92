// SPDX-License-Identifier: GPL-2.0-or-later
// The sixteen PC text colours and how each terminal colour depth names them.
// A VGA's colours are fixed RGB values; a terminal's own sixteen colours are
// whatever the user's theme made them, so only the ANSI path uses those, and
// the 256-colour path keeps to the cube and the grey ramp, whose values are
// the same everywhere.
#pragma once

#include <array>
#include <cstdint>

namespace console::palette {

struct rgb {
    int r, g, b;
};

// The VGA's values for colours 0 to 15.
inline constexpr std::array<rgb, 16> vga = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The PC numbers its colours blue-green-red, ANSI red-green-blue: PC blue 1
// is ANSI 4, red 4 is ANSI 1, cyan 3 is ANSI 6, brown 6 is ANSI 3.
inline constexpr std::array<int, 8> ansi_of = {0, 4, 2, 6, 1, 5, 3, 7};

// The RGB value of xterm's colour `index`, for 16 to 255: a 6x6x6 cube, then
// 24 greys.
constexpr rgb xterm_colour(int index) {
    constexpr std::array<int, 6> level = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        const int v = 8 + 10 * (index - 232);
        return {v, v, v};
    }
    const int i = index - 16;
    return {level[static_cast<std::size_t>(i / 36)], level[static_cast<std::size_t>(i / 6 % 6)],
            level[static_cast<std::size_t>(i % 6)]};
}

constexpr int distance(rgb a, rgb b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

constexpr int nearest_xterm(rgb c) {
    int best = 16;
    for (int i = 17; i < 256; ++i)
        if (distance(xterm_colour(i), c) < distance(xterm_colour(best), c)) best = i;
    return best;
}

// The 256-colour index that comes nearest to each PC colour.
inline constexpr std::array<int, 16> xterm_of = [] {
    std::array<int, 16> out{};
    for (std::size_t c = 0; c < 16; ++c) out[c] = nearest_xterm(vga[c]);
    return out;
}();

} // namespace console::palette

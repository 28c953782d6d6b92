// SPDX-License-Identifier: GPL-2.0-or-later
// The page's pointer: it reports the pixel of the VGA's 640x400 picture it
// is over (as xterm's SGR-Pixels mode would), and the driver takes the
// unit under that pixel. Cells are 8 pixels wide in 80 columns and 16 in
// 40, so the unit across is the pixel's column in either; down, 8 units a
// text row.
#pragma once

#include "console/mouse.hpp"
#include "console/screen.hpp"

namespace console {

// The unit under the 0-based pixel (x, y), for a screen of `screen` cells.
// A pixel beyond the picture gives a unit beyond the screen, which the
// driver stops at its edge.
constexpr mouse_units units_of_pixel(int x, int y, shape screen) {
    const int cols = std::clamp(screen.cols, 1, picture_width);
    const int rows = std::clamp(screen.rows, 1, picture_height);
    return {x * (picture_width / cols) * cols / picture_width, y * 8 * rows / picture_height};
}

} // namespace console

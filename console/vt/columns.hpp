// SPDX-License-Identifier: GPL-2.0-or-later
// The screen's cells on a terminal's columns, both ways: the renderer lays
// the cells out by it, and the terminal's mouse reports are read back by it.
#pragma once

#include "console/mouse.hpp"
#include "console/screen.hpp"

namespace console {

// The 40-column mode keeps the PC's shape on a terminal of 80 columns: each
// of its cells is two terminal columns wide.
constexpr int terminal_columns_per_cell(int cols) { return cols == 40 ? 2 : 1; }

// The terminal columns and rows a screen of `screen` cells takes.
constexpr shape terminal_shape(shape screen) {
    return {screen.cols * terminal_columns_per_cell(screen.cols), screen.rows};
}

// The cell (1-based) under terminal column `col` in a mode of `cols` columns.
constexpr int cell_of_terminal_column(int col, int cols) {
    return (col - 1) / terminal_columns_per_cell(cols) + 1;
}

// A terminal's mouse report at 1-based terminal column and row, in the
// driver's units: the first unit of the cell there.
constexpr mouse_units units_of_terminal_cell(int col, int row, shape screen) {
    return units_of_cell(cell_of_terminal_column(col, screen.cols), row, screen);
}

} // namespace console

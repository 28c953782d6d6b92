// SPDX-License-Identifier: GPL-2.0-or-later
// The screen model: cells of (CP857 byte, text attribute), the window (always
// the whole screen), the current attribute and the cursor. It knows no
// terminal; the hosts read it to show it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace console {

struct cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    friend constexpr bool operator==(cell, cell) = default;
};

// Light grey on black: the colours a PC shows at start-up, and so the
// colours found under the cursor when a program starts.
inline constexpr std::uint8_t normal_attribute = 0x07;

// The VGA's text modes draw a picture of 640 by 400 pixels whatever the
// cells; the mouse driver counts in its pixels across.
inline constexpr int picture_width = 640;
inline constexpr int picture_height = 400;

// Where cell (x, y), 1-based, lies in a screen's cells, row by row.
constexpr std::size_t cell_index(int cols, int x, int y) {
    return static_cast<std::size_t>((y - 1) * cols + (x - 1));
}

// A size in cells: of a text mode, or of the terminal that shows it.
struct shape {
    int cols = 80;
    int rows = 25;
};

// Mode 0 (and 1) is 40x25, 64 is 80x50, every other mode 80x25.
constexpr shape shape_of(int mode) {
    if (mode == 0 || mode == 1) return {40, 25};
    if (mode == 64) return {80, 50};
    return {80, 25};
}

class screen {
public:
    static constexpr int max_cols = 80;
    static constexpr int max_rows = 50;

    screen() { textmode(3); }

    // The conio services, with their PC effects.
    void textmode(int mode);
    void clrscr();
    void textcolor(int c) { attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (c & 0x8F)); }
    void textbackground(int c) { attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((c & 7) << 4)); }
    void gotoxy(int x, int y);
    void put(std::uint8_t ch);      // cprintf: the character in the current attribute
    void put_keep(std::uint8_t ch); // printf: the cell keeps its attribute
    void set_cursor_shape(int start, int end);

    // Reading the model.
    int mode() const { return mode_; }
    int cols() const { return shape_.cols; }
    int rows() const { return shape_.rows; }
    cell at(int x, int y) const { return cells_[index(x, y)]; } // 1-based
    std::span<const cell> cells() const {
        return {cells_.data(), static_cast<std::size_t>(shape_.cols * shape_.rows)};
    }
    int cursor_x() const { return cx_; }
    int cursor_y() const { return cy_; }
    std::uint8_t attribute() const { return attr_; }
    bool cursor_visible() const { return cursor_visible_; }
    // Bumped by every change to what the screen shows (a cell that takes a
    // new character or colour, the mode, the cursor's visibility, a bell),
    // not by writes that leave it as it was, nor by cursor moves: a loop
    // that redraws the same picture is idle.
    std::uint64_t version() const { return version_; }
    // Bells rung by code 7, counted from the start.
    std::uint64_t bells() const { return bells_; }

private:
    std::size_t index(int x, int y) const { return cell_index(shape_.cols, x, y); }
    void changed() { ++version_; }
    void write_cell(cell c);
    void advance();
    void line_feed();
    void scroll_up();
    bool control(std::uint8_t ch, bool crlf);

    std::array<cell, max_cols * max_rows> cells_{};
    int mode_ = 3;
    shape shape_ = shape_of(3);
    std::uint8_t attr_ = normal_attribute;
    int cx_ = 1;
    int cy_ = 1;
    bool cursor_visible_ = true;
    std::uint64_t version_ = 0;
    std::uint64_t bells_ = 0;
};

} // namespace console

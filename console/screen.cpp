// SPDX-License-Identifier: GPL-2.0-or-later
// The screen model's effects, as the PC's conio gives them: writes wrap past
// the last column and scroll past the last row, control codes 7, 8, 10 and
// 13 act, every other code is drawn as its glyph.
#include "console/screen.hpp"

#include <algorithm>

namespace console {

void screen::textmode(int mode) {
    changed();
    mode_ = mode;
    shape_ = shape_of(mode);
    attr_ = normal_attribute;
    // Setting a mode through the BIOS also brings back the normal cursor.
    cursor_visible_ = true;
    clrscr();
}

void screen::clrscr() {
    const cell blank{' ', attr_};
    for (cell& c : cells_) {
        if (c == blank) continue;
        c = blank;
        changed();
    }
    cx_ = 1;
    cy_ = 1;
}

void screen::gotoxy(int x, int y) {
    if (x < 1 || x > shape_.cols || y < 1 || y > shape_.rows) return;
    cx_ = x;
    cy_ = y;
}

void screen::set_cursor_shape(int start, int end) {
    // As on the VGA: bit 5 of the start line, or a start below the end,
    // takes the cursor away.
    const bool visible = (start & 0x20) == 0 && (start & 0x1F) <= (end & 0x1F);
    if (visible != cursor_visible_) changed();
    cursor_visible_ = visible;
}

void screen::put(std::uint8_t ch) {
    if (control(ch, false)) return;
    write_cell({ch, attr_});
}

void screen::put_keep(std::uint8_t ch) {
    if (control(ch, true)) return;
    write_cell({ch, cells_[index(cx_, cy_)].attr});
}

// 7 rings, 8 steps left, 13 returns to column 1; 10 moves down, and for
// standard output it also returns to column 1, as "\n" ends a line there.
bool screen::control(std::uint8_t ch, bool crlf) {
    switch (ch) {
    case 7:
        ++bells_;
        changed();
        break;
    case 8:
        if (cx_ > 1) --cx_;
        break;
    case 13: cx_ = 1; break;
    case 10:
        if (crlf) cx_ = 1;
        line_feed();
        break;
    default: return false;
    }
    return true;
}

void screen::write_cell(cell c) {
    cell& at = cells_[index(cx_, cy_)];
    if (at != c) {
        at = c;
        changed();
    }
    advance();
}

void screen::advance() {
    if (++cx_ <= shape_.cols) return;
    cx_ = 1;
    line_feed();
}

void screen::line_feed() {
    if (cy_ < shape_.rows) {
        ++cy_;
        return;
    }
    scroll_up();
}

// The new bottom row is blank in the current attribute; the cursor stays on it.
void screen::scroll_up() {
    const auto cols = static_cast<std::size_t>(shape_.cols);
    const auto visible = cols * static_cast<std::size_t>(shape_.rows);
    std::copy(cells_.begin() + static_cast<std::ptrdiff_t>(cols),
              cells_.begin() + static_cast<std::ptrdiff_t>(visible), cells_.begin());
    std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(visible - cols),
              cells_.begin() + static_cast<std::ptrdiff_t>(visible), cell{' ', attr_});
    changed();
}

} // namespace console

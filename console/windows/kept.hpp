// SPDX-License-Identifier: GPL-2.0-or-later
// Where the last picture goes in the user's screen buffer on the way out:
// below the user's cursor, with a line after it for the prompt. Where the
// buffer has no room below, its lines scroll up first; a picture as tall as
// the buffer loses its top rows, as a terminal's does to the prompt's line.
// Plain arithmetic, no windows.h, so that it is tested anywhere.
#pragma once

#include <algorithm>

namespace console::windows {

struct kept_place {
    int scroll; // lines the buffer scrolls up first
    int top;    // the buffer row (0-based) of the picture's first row kept
    int skip;   // the picture's top rows not kept
    int rows;   // the picture's rows kept; the prompt's line is the one after them
    friend constexpr bool operator==(kept_place, kept_place) = default;
};

// For the user's cursor at (`cursor_x`, `cursor_y`), 0-based, in a buffer
// of `buffer_rows` lines, and a picture of `picture_rows`.
constexpr kept_place kept_at(int cursor_x, int cursor_y, int buffer_rows, int picture_rows) {
    const int skip = std::max(picture_rows + 1 - buffer_rows, 0);
    const int rows = picture_rows - skip;
    const int top = cursor_y + (cursor_x > 0 ? 1 : 0); // a line begun is left whole
    const int scroll = std::clamp(top + rows + 1 - buffer_rows, 0, top);
    return {scroll, top - scroll, skip, rows};
}

} // namespace console::windows

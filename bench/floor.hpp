// SPDX-License-Identifier: GPL-2.0-or-later
// A floor for the bytes of a frame: an encoder of the bench's own, apart
// from the renderer, that searches each changed row for the fewest bytes
// that turn what the terminal shows into the next picture, over cursor
// moves (absolute, along the row, down, by writing cells again), erases
// (ECH, EL, a clear in colour), repeats (REP) and only the colour codes
// that change. Its output is checked by replay through libvterm.
#pragma once

#include <string>
#include <vector>

#include "console/vt/description.hpp"
#include "curses_peer.hpp"

namespace bench {

struct floor_options {
    console::colour_depth depth = console::colour_depth::palette256;
    bool repeat = true; // REP may be used
};

class floor_encoder {
public:
    floor_encoder(int cols, int rows, floor_options o);
    // The bytes that bring the terminal from the last picture to `p`; the
    // first call starts from a terminal in an unknown state.
    std::string encode(const picture& p);

    // What a cell shows: a glyph in colours, or a blank on a background (a
    // full block that does not blink is a blank on its colour).
    struct seen {
        char32_t ch = U' ';
        int fg = -1; // -1: does not show (a blank)
        int bg = 0;
        int blink = 0;
        // Terminals differ on the glyph's width: the cursor after it is not known.
        bool unsure = false;
        friend bool operator==(const seen&, const seen&) = default;
    };
    struct pen {
        int fg = -1, bg = -1, blink = 0; // -1: the terminal's own
        friend bool operator==(const pen&, const pen&) = default;
    };

private:
    struct state {
        int col = 0; // 0: not known; cols + 1: a wrap is pending
        int row = 0;
        pen p;
    };
    std::string rows_from(const std::vector<seen>& want, const std::vector<seen>& shown, state& s) const;
    std::string clear_in(int bg, state& s, std::vector<seen>& shown) const;

    int cols_, rows_;
    floor_options o_;
    std::vector<seen> shown_;
    bool known_ = false;
    state at_;
};

// What `p`'s cells show, for the floor and the checks.
std::vector<floor_encoder::seen> seen_cells(const picture& p);

} // namespace bench

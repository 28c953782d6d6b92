// SPDX-License-Identifier: GPL-2.0-or-later
// Figure 1, bytes on the wire: each recorded scenario drawn by our renderer
// (256 colours and 24-bit) and by the curses peer (256 colours).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "scenarios.hpp"

namespace bench {

struct wire_row {
    std::string scenario;
    std::size_t frames = 0;
    std::size_t ours_256 = 0;
    std::size_t ours_24bit = 0;
    std::size_t curses_256 = 0;
    // Empty when, on an emulated terminal, every frame of all three showed
    // the recorded picture; else which drawer first differed, and where.
    std::string mismatch;
    double ratio() const {
        return curses_256 == 0 ? 0 : static_cast<double>(ours_256) / static_cast<double>(curses_256);
    }
};

std::vector<wire_row> measure_wire(const std::vector<scenario>& scenarios);

struct drawn {
    std::size_t bytes = 0;
    std::string mismatch; // the first frame the emulated terminal did not show as recorded
};

// Our bytes for `s` at `depth`; the frames of its set-up are drawn first and not counted.
drawn ours(const scenario& s, console::colour_depth depth, std::string* last = nullptr);
// The curses peer's bytes for the same.
drawn curses(const scenario& s, std::string* all = nullptr);

} // namespace bench

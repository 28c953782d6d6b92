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
    double ratio() const { return curses_256 == 0 ? 0 : static_cast<double>(ours_256) / static_cast<double>(curses_256); }
};

std::vector<wire_row> measure_wire(const std::vector<scenario>& scenarios);

// Our bytes for `s` at `depth`; the frames of its set-up are drawn first and not counted.
std::size_t ours(const scenario& s, console::colour_depth depth, std::string* last = nullptr);
// The curses peer's bytes for the same.
std::size_t curses(const scenario& s, std::string* all = nullptr);

} // namespace bench

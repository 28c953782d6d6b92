// SPDX-License-Identifier: GPL-2.0-or-later
// Writes what each drawer sends for one scenario, to look at by eye.
#include <cstdio>
#include <string>

#include "wire.hpp"

int main(int argc, char** argv) {
    const auto all = bench::record_scenarios();
    for (const auto& row : bench::measure_wire(all))
        std::printf("%-30s %4zu frames  ours %7zu  24-bit %7zu  curses %7zu  ratio %.3f  %s\n",
                    row.scenario.c_str(), row.frames, row.ours_256, row.ours_24bit, row.curses_256,
                    row.ratio(), row.mismatch.empty() ? "same pictures" : row.mismatch.c_str());
    // The table above is printed on every run; the dump needs both a scenario index and a drawer.
    if (argc < 3) return 0;
    // Counts from 0 in table order; a negative index wraps to a huge one, so at() throws for it
    // too.
    const auto& s = all.at(static_cast<std::size_t>(std::stoi(argv[1])));
    std::string text;
    // curses() hands back all the peer wrote, set-up included; ours() only the last frame's bytes.
    if (std::string(argv[2]) == "curses") bench::curses(s, &text);
    else bench::ours(s, console::colour_depth::palette256, &text);
    std::fwrite(text.data(), 1, text.size(), stdout);
}

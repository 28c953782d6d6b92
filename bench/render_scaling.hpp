// SPDX-License-Identifier: GPL-2.0-or-later
// Figure 6: what one flush of the renderer costs, in bytes and in time, as
// the number of changed cells grows, on the 80x25 and the 80x50 screen.
#pragma once

#include <vector>

namespace bench {

struct scaling_row {
    int cols, rows, changed;
    double ns_per_flush; // median over the repetitions
    double bytes_per_flush;
};

// Registers the benchmarks with Google Benchmark (once).
void register_scaling(double min_time_s, int repetitions);
// Runs them with no output of their own and returns the medians.
std::vector<scaling_row> run_scaling();

} // namespace bench

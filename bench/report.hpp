// SPDX-License-Identifier: GPL-2.0-or-later
// The results as one Markdown document: the machine, then a table per
// figure with its target and whether it holds.
#pragma once

#include <string>
#include <vector>

#include "live.hpp"
#include "render_scaling.hpp"
#include "wire.hpp"

namespace bench {

struct results {
    std::string machine;
    std::string command;
    std::vector<wire_row> wire;
    std::string spin_symbols; // of the recorded spin
    std::vector<scaling_row> scaling;
    live_results live;
    bool quick = false;
};

std::string describe_machine();
std::string markdown(const results& r);

} // namespace bench

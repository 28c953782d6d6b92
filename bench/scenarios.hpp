// SPDX-License-Identifier: GPL-2.0-or-later
// The frames that the programs flush in each measured scenario, recorded on
// the headless host from the programs' own code and scripted input.
#pragma once

#include <string>
#include <vector>

#include "console/headless/host.hpp"

namespace bench {

using kept_frame = console::headless_host::kept_frame;

struct scenario {
    std::string name;
    console::shape size;
    // Frames that bring the terminal to where the scenario starts; drawn,
    // but their bytes are not counted.
    std::vector<kept_frame> setup;
    std::vector<kept_frame> counted;
};

// The play screen's first frame, one whole spin, the credits screen, the
// drawing screen at start-up, a stroke of 100 small stamps, and one changed
// cell on the play screen.
std::vector<scenario> record_scenarios();
// The pictures measured against the floor: the first play frame, the play
// screen again after the help page, the drawing screen at start-up, a
// stroke of 30 stamps, one whole spin, the credits screen, one move of the
// menu's highlight.
std::vector<scenario> record_floor_scenarios();

// The symbols that the recorded spin drew, for the table's note.
std::string recorded_spin_symbols();

} // namespace bench

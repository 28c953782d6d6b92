// SPDX-License-Identifier: GPL-2.0-or-later
// Figures 2 to 5, from the real binaries in pseudo-terminals: processor time
// while waiting, the timing of the opening, a spin and `delay`, latency from
// input to the bytes that answer it, start-up and peak memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct programs {
    std::string reelmatik, cizim, delay_probe;
};

struct live_plan {
    int repeats = 3;                     // runs of each waiting state, and spins
    std::int64_t window_us = 10'000'000; // how long each waiting state is measured
    int latency_samples = 200;
    int startup_runs = 20;
    int delay1_count = 1000;
    int delay100_count = 100;
};

struct cpu_state {
    std::string name;
    std::vector<double> shares; // of one core, one per run
};

struct spin_timing {
    double wall_ms;  // Enter written to the outcome's bytes read back
    double waits_ms; // the spin's delays, from the symbols its seed draws
    std::string symbols;
};

struct live_results {
    std::vector<cpu_state> cpu;
    std::vector<double> opening_ms; // first frame to the first byte of the play screen
    std::vector<spin_timing> spins;
    std::vector<double> delay1_over_us, delay100_over_us;
    std::vector<double> press_us, key_us;
    std::vector<double> startup_game_us, startup_drawing_us;
    std::vector<double> startup_drawing_answered_us;        // on a terminal that answers the mouse question
    long maxrss_game_kib = 0, maxrss_drawing_kib = 0;       // peak resident memory (VmHWM)
    long ru_maxrss_game_kib = 0, ru_maxrss_drawing_kib = 0; // ru_maxrss from wait4, for comparison
    std::vector<std::string> problems;
};

live_results measure_live(const programs& p, const live_plan& plan);

} // namespace bench

// SPDX-License-Identifier: GPL-2.0-or-later
// The renderer's scaling benchmarks on their own, with Google Benchmark's
// usual flags and output.
#include <benchmark/benchmark.h>

#include "render_scaling.hpp"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::register_scaling(0.2, 5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

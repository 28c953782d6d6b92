// SPDX-License-Identifier: GPL-2.0-or-later
// run_all [--quick] [--out FILE]: every figure in one run, printed as a
// Markdown table and written to FILE (by default results.md beside run_all
// in the build tree: bench/results.md holds the published figures and is
// only written on purpose, with --out). --quick is the short form for CI: shorter waiting windows
// and fewer samples, the same tables.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "report.hpp"

namespace {

struct options {
    bool quick = false;
    std::string out = BENCH_RESULTS_FILE;
    bench::programs programs{REELMATIK_BINARY, CIZIM_BINARY, DELAY_PROBE_BINARY};
};

options parse(int argc, char** argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) o.quick = true;
        else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) o.out = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--quick] [--out FILE]\n", argv[0]);
            std::exit(2);
        }
    }
    return o;
}

bench::live_plan plan_for(bool quick) {
    bench::live_plan p;
    if (!quick) return p;
    p.repeats = 1;
    p.window_us = 2'000'000;
    p.latency_samples = 50;
    p.startup_runs = 5;
    p.delay1_count = 200;
    p.delay100_count = 10;
    return p;
}

} // namespace

int main(int argc, char** argv) {
    const options o = parse(argc, argv);
    bench::results r;
    r.quick = o.quick;
    r.machine = bench::describe_machine();
    r.command = o.quick ? "run_all --quick" : "run_all";
    std::fputs("bytes on the wire...\n", stderr);
    try {
        r.wire = bench::measure_wire(bench::record_scenarios());
        r.spin_symbols = bench::recorded_spin_symbols();
    } catch (const std::exception& e) {
        r.live.problems.push_back(std::string("bytes on the wire: ") + e.what());
    }
    std::fputs("renderer scaling...\n", stderr);
    int one = 1;
    benchmark::Initialize(&one, argv);
    bench::register_scaling(o.quick ? 0.05 : 0.2, o.quick ? 3 : 5);
    r.scaling = bench::run_scaling();
    std::fputs("the programs in pseudo-terminals (about a minute)...\n", stderr);
    bench::live_results live = bench::measure_live(o.programs, plan_for(o.quick));
    live.problems.insert(live.problems.begin(), r.live.problems.begin(), r.live.problems.end());
    r.live = std::move(live);
    const std::string text = bench::markdown(r);
    std::fputs(text.c_str(), stdout);
    std::ofstream file(o.out);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "could not write %s\n", o.out.c_str());
        return 1;
    }
    std::fprintf(stderr, "written to %s\n", o.out.c_str());
    return r.live.problems.empty() ? 0 : 1;
}

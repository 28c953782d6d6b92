// SPDX-License-Identifier: GPL-2.0-or-later
// Two frames that differ in `changed` cells spread evenly over the screen;
// every flush turns the terminal from one to the other, so each flush
// writes exactly those cells.
#include "render_scaling.hpp"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <tuple>

#include "console/terminal/probe.hpp"
#include "console/vt/render.hpp"

namespace bench {

namespace {

// Builds one of the two pictures that flush alternates between: blanks, and in the `other` one an
// x of a different attribute in `changed` places.
std::vector<console::cell> screen_of(int cells, int changed, bool other) {
    std::vector<console::cell> v(static_cast<std::size_t>(cells), console::cell{' ', 0x1A});
    if (!other) return v;
    // Scales k to the screen, so 10 changes in 2,000 cells fall at 0, 200, 400 up to 1,800. The
    // places stay distinct while `changed` is at most `cells`, and with 0 the loop body, and its
    // division, is not reached.
    for (int k = 0; k < changed; ++k)
        v[static_cast<std::size_t>(static_cast<long>(k) * cells / changed)] = console::cell{'x', 0x4E};
    return v;
}

console::frame frame_of(int cols, int rows, const std::vector<console::cell>& cells) {
    console::frame f;
    f.cols = cols;
    f.rows = rows;
    f.cells = cells;
    return f;
}

// Times the renderer on its way back and forth between the two pictures. With `changed` at 0 they
// are equal, which measures a flush that finds nothing to draw.
void flush(benchmark::State& state, int cols, int rows, int changed) {
    const auto a = screen_of(cols * rows, changed, false);
    const auto b = screen_of(cols * rows, changed, true);
    const console::frame fa = frame_of(cols, rows, a), fb = frame_of(cols, rows, b);
    const console::shape size{cols, rows};
    // The same terminal as the byte counts: xterm-256color, named by its type alone.
    console::renderer r(
        {console::colour_depth::palette256, console::probe::capabilities_for("xterm-256color", {})});
    std::string out;
    // This untimed flush puts the first picture on the renderer's screen; without it the first
    // timed flush would start from a blank renderer and draw far more than the changed cells.
    r.render(fa, size, out);
    std::size_t bytes = 0;
    bool to_b = true;
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): Google Benchmark's loop
        out.clear();
        r.render(to_b ? fb : fa, size, out);
        bytes += out.size();
        to_b = !to_b;
        benchmark::DoNotOptimize(out.data());
    }
    // kAvgIterations divides the total by the iterations, which gives the mean bytes of one flush
    // over both directions.
    state.counters["bytes"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
    state.counters["changed"] = changed;
}

struct key {
    int cols, rows, changed;
    auto operator<=>(const key&) const = default;
};

// Ties a benchmark's name to its numbers: register_scaling fills the map and the collector looks
// runs up in it, so neither has to parse a name.
std::map<std::string, key>& names() {
    static std::map<std::string, key> m;
    return m;
}

class collector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Google Benchmark computes a median from two repetitions up; a single repetition
            // leaves `rows` empty.
            if (run.aggregate_name != "median") continue;
            const auto it = names().find(run.run_name.function_name);
            if (it == names().end()) continue;
            const auto bytes = run.counters.find("bytes");
            rows.push_back({it->second.cols, it->second.rows, it->second.changed,
                            run.GetAdjustedRealTime() * time_unit_ns(run.time_unit),
                            bytes == run.counters.end() ? 0.0 : bytes->second.value});
        }
    }
    std::vector<scaling_row> rows;

private:
    // Nanoseconds in one of the run's units: 2.5 in microseconds becomes 2,500.
    static double time_unit_ns(benchmark::TimeUnit u) {
        switch (u) {
        case benchmark::kSecond: return 1e9;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kMicrosecond: return 1e3;
        default: return 1;
        }
    }
};

} // namespace

// The minimum time holds for each repetition, so a benchmark takes at least `repetitions` times as
// long.
void register_scaling(double min_time_s, int repetitions) {
    for (const auto& [cols, rows] : {std::pair{80, 25}, std::pair{80, 50}})
        for (const int changed : {0, 1, 10, 100, cols * rows}) {
            const std::string name = "flush/" + std::to_string(cols) + "x" + std::to_string(rows) + "/" +
                                     (changed == cols * rows ? std::string("all") : std::to_string(changed));
            names()[name] = {cols, rows, changed};
            benchmark::RegisterBenchmark(
                name.c_str(),
                [cols = cols, rows = rows, changed](benchmark::State& s) { flush(s, cols, rows, changed); })
                ->MinTime(min_time_s)
                ->Repetitions(repetitions)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMicrosecond);
        }
}

// Needs register_scaling to have run first, as the benchmarks and the names both come from there.
std::vector<scaling_row> run_scaling() {
    collector c;
    benchmark::RunSpecifiedBenchmarks(&c);
    return c.rows;
}

} // namespace bench

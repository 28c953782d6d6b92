// SPDX-License-Identifier: GPL-2.0-or-later
// delay_probe COUNT1 COUNT100 FILE: on the terminal host, times `delay(1)`
// COUNT1 times and `delay(100)` COUNT100 times with CLOCK_MONOTONIC, and
// writes each overshoot in microseconds to FILE, one "ms overshoot" a line,
// once the terminal is given back.
#include <ctime>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "console/entry.hpp"

namespace {

// The probe's own state: run_on_terminal takes a plain function.
struct probe_plan {
    int count1 = 0;
    int count100 = 0;
    std::vector<std::pair<int, std::int64_t>> overshoot_us;
} plan;

std::int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void time_delays(int ms, int count) {
    for (int i = 0; i < count; ++i) {
        const std::int64_t start = now_ns();
        console::delay(static_cast<unsigned>(ms));
        plan.overshoot_us.emplace_back(ms, (now_ns() - start) / 1000 - std::int64_t{ms} * 1000);
    }
}

void probe() {
    console::textmode(3);
    console::set_cursor_shape(2, 0);
    console::clrscr();
    console::delay(1); // the first frame goes out here, before the timing starts
    time_delays(1, plan.count1);
    time_delays(100, plan.count100);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: delay_probe COUNT1 COUNT100 FILE\n", stderr);
        return 2;
    }
    plan.count1 = std::stoi(argv[1]);
    plan.count100 = std::stoi(argv[2]);
    const int status = console::run_on_terminal(probe);
    std::FILE* out = std::fopen(argv[3], "w");
    if (out == nullptr) return 3;
    for (const auto& [ms, us] : plan.overshoot_us)
        std::fprintf(out, "%d %lld\n", ms, static_cast<long long>(us));
    std::fclose(out);
    return status;
}

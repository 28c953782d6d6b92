// SPDX-License-Identifier: GPL-2.0-or-later
// key_probe FILE: on the terminal host, polls the keyboard as the game's
// menu does (kbhit until a key, then getch) and notes each code getch gives
// with the CLOCK_MONOTONIC time it gave it; q ends. The codes and times,
// one "code microseconds" a line, go to FILE once the terminal is given
// back.
#include <ctime>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "console/entry.hpp"

namespace {

// The probe's own record: run_on_terminal takes a plain function.
std::vector<std::pair<int, std::int64_t>> keys;

std::int64_t now_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

void probe() {
    console::textmode(3);
    console::set_cursor_shape(2, 0);
    console::clrscr();
    for (int c = 0; c != 'q';) {
        if (console::kbhit() == 0) continue;
        c = console::getch();
        keys.emplace_back(c, now_us());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: key_probe FILE\n", stderr);
        return 2;
    }
    const int status = console::run_on_terminal(probe);
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) return 3;
    for (const auto& [code, us] : keys) std::fprintf(out, "%d %lld\n", code, static_cast<long long>(us));
    std::fclose(out);
    return status;
}

// SPDX-License-Identifier: GPL-2.0-or-later
// split_pauses KEY_PROBE: which pauses inside a key's bytes still give the
// key, and what a lone Esc costs, on the terminal host in a pseudo-terminal
// of the bench's own. Down (Esc [ B) and Ctrl-Down (Esc [ 1 ; 5 B) are
// written in two parts with a pause between, cut after the Esc, after the
// Esc [ and after the Esc [ 1 ;, for each pause; each try ends with Ctrl-A,
// so the probe's record splits into the tries. A lone Esc's cost is from
// the write to the probe's getch, the median of nine; so is an introducer's
// alone (Esc [, as Alt and [ sends it, with nothing after it), with the keys
// it gave.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pty_child.hpp"
#include "stats.hpp"

namespace {

constexpr std::int64_t ms = 1000;
constexpr std::int64_t second = 1'000'000;

struct cut {
    const char* where;
    std::string first, rest;
};

const std::vector<cut> cuts = {
    {"Down, after Esc", "\x1b", "[B"},
    {"Down, after Esc [", "\x1b[", "B"},
    {"Ctrl-Down, after Esc [1;", "\x1b[1;", "5B"},
};
const std::vector<int> pauses_ms = {10, 20, 30, 50, 100, 500, 900, 1100};

struct key {
    int code;
    std::int64_t at_us;
};

std::vector<key> read_record(const char* path) {
    std::vector<key> out;
    std::FILE* f = std::fopen(path, "r");
    int code = 0;
    long long at = 0;
    while (f != nullptr && std::fscanf(f, "%d %lld", &code, &at) == 2) out.push_back({code, at});
    if (f != nullptr) std::fclose(f);
    return out;
}

// The record's tries, each what came before its Ctrl-A.
std::vector<std::vector<key>> tries(const std::vector<key>& record) {
    std::vector<std::vector<key>> out(1);
    for (const key& k : record) {
        if (k.code == 1) out.emplace_back();
        else out.back().push_back(k);
    }
    return out;
}

std::string shown(const std::vector<key>& got) {
    if (got.size() == 2 && got[0].code == 0 && got[1].code == 80) return "Down";
    std::string s;
    for (const key& k : got) {
        if (!s.empty()) s += ' ';
        s += std::to_string(k.code);
    }
    return s.empty() ? "nothing" : s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: split_pauses KEY_PROBE\n", stderr);
        return 2;
    }
    char path[] = "/tmp/key_probe_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 3;
    close(fd);
    std::vector<std::int64_t> esc_written, intro_written;
    {
        bench::pty_child c(argv[1], {path}, 80, 25);
        c.wait_for("\x1b[2J", 0, 3 * second);
        c.wait_quiet(300 * ms, 3 * second);
        for (int i = 0; i < 9; ++i) {
            esc_written.push_back(bench::now_us());
            c.send("\x1b");
            c.read_for(200 * ms);
            c.send("\x01");
            c.read_for(50 * ms);
        }
        for (int i = 0; i < 9; ++i) {
            intro_written.push_back(bench::now_us());
            c.send("\x1b[");
            c.read_for(1500 * ms);
            c.send("\x01");
            c.read_for(50 * ms);
        }
        for (const cut& k : cuts)
            for (const int p : pauses_ms) {
                c.send(k.first);
                c.read_for(p * ms);
                c.send(k.rest);
                c.read_for(1200 * ms);
                c.send("\x01");
                c.read_for(50 * ms);
            }
        c.send("q");
        if (!c.wait_exit(5 * second)) return 4;
    }
    const std::vector<std::vector<key>> got = tries(read_record(path));
    std::remove(path);
    if (got.size() < 18 + cuts.size() * pauses_ms.size()) {
        std::fputs("split_pauses: the probe's record is short\n", stderr);
        return 5;
    }
    std::vector<double> esc_ms;
    for (std::size_t i = 0; i < 9; ++i)
        if (got[i].size() == 1 && got[i][0].code == 27)
            esc_ms.push_back(static_cast<double>(got[i][0].at_us - esc_written[i]) / ms);
    std::printf("A lone Esc: the key after %.1f ms (median of %zu of 9)\n\n", bench::median(esc_ms),
                esc_ms.size());
    std::vector<double> intro_ms;
    for (std::size_t i = 9; i < 18; ++i)
        if (!got[i].empty())
            intro_ms.push_back(static_cast<double>(got[i][0].at_us - intro_written[i - 9]) / ms);
    std::printf("Esc [ alone: %s, the first after %.1f ms (median of %zu of 9)\n\n", shown(got[9]).c_str(),
                intro_ms.empty() ? 0.0 : bench::median(intro_ms), intro_ms.size());
    std::printf("| cut | pause (ms) | keys |\n|---|---|---|\n");
    std::size_t t = 18;
    for (const cut& k : cuts)
        for (const int p : pauses_ms) std::printf("| %s | %d | %s |\n", k.where, p, shown(got[t++]).c_str());
    return 0;
}

// SPDX-License-Identifier: GPL-2.0-or-later
// One pass of cizim's drawing loop, the same code natively and in
// WebAssembly: the real program and console, a stroke of one new stamp a
// pass across the canvas, every frame drawn as VGA pixels as the browser
// host draws it. The stroke ends on the [X], so the program ends by itself.
// Prints the median time of a pass over several runs.
//
//   pass_bench [STAMPS]        (natively; under node for the WebAssembly build)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/headless.hpp"
#include "console/host.hpp"
#include "console/pixels.hpp"

namespace cizim {
void main();
}

namespace {

namespace con = console;

// A host that only draws: a virtual clock that waits advance at once, the
// stroke's reports given one a pass (at each position read), and every frame
// drawn as VGA pixels as the browser host draws it.
class pixel_host final : public con::host {
public:
    explicit pixel_host(int stamps) : stamps_(stamps) {}
    void present(const con::frame& f) override {
        next_.assign(f.cells.begin(), f.cells.end());
        con::frame now = f;
        now.cells = next_;
        if (shown_.empty()) con::pixels::paint(now, {}, picture_);
        else con::pixels::paint_changes(now, {}, before_, {}, picture_);
        shown_.swap(next_);
        before_ = now;
        before_.cells = shown_;
    }
    void send(std::string_view /*bytes*/) override {}
    bool picture_lost() override { return false; }
    std::size_t read(std::span<std::uint8_t> buf, std::int64_t timeout_us, con::wait_for /*why*/) override {
        if (ready_.empty()) {
            clock_us_ += std::max<std::int64_t>(timeout_us, 0);
            return 0;
        }
        const std::size_t n = std::min(buf.size(), ready_.size());
        std::copy_n(ready_.begin(), n, buf.begin());
        ready_.erase(0, n);
        return n;
    }
    std::int64_t now_us() override { return clock_us_; }
    std::int64_t wall_seconds() override { return 1'000'000'000; }
    bool may_ask_mouse() override { return false; }
    bool open_mouse(const con::mouse_answers& /*answers*/) override { return true; }
    // Each position read brings the stroke's next report: a press on the
    // canvas's first cell, one new cell a pass, the release, then the [X].
    void note(const con::wait_record& w) override {
        if (w.kind != con::wait_kind::mouse_call || w.value != 3) return;
        const int i = passes_++;
        if (i == 0) ready_ += con::term::sgr_press(0, 13, 9);
        else if (i < stamps_) ready_ += con::term::sgr_move(13 + i % 67, 9 + (i / 67) % 40, 0);
        else if (i == stamps_) ready_ += con::term::sgr_release(0, 13, 9);
        else if (i == stamps_ + 1) ready_ += con::term::sgr_press(0, 78, 1);
    }
    int passes() const { return passes_; }

private:
    int stamps_;
    int passes_ = 0;
    std::int64_t clock_us_ = 0;
    std::string ready_;
    std::vector<std::uint32_t> picture_ = std::vector<std::uint32_t>(con::pixels::count);
    std::vector<con::cell> shown_, next_;
    con::frame before_;
};

// Nanoseconds a pass, over one whole run of `stamps` stamps.
double one_run(int stamps) {
    pixel_host p(stamps);
    const auto start = std::chrono::steady_clock::now();
    {
        con::session s(p, 0); // every poll looks, as in the page
        cizim::main();
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / static_cast<double>(p.passes());
}

} // namespace

int main(int argc, char** argv) {
    const int stamps = argc > 1 ? std::atoi(argv[1]) : 4000;
    std::vector<double> ns;
    for (int run = 0; run < 9; ++run) ns.push_back(one_run(stamps));
    std::sort(ns.begin(), ns.end());
    std::printf("one drawing pass: %.2f us (median of %zu runs of %d stamps)\n", ns[ns.size() / 2] / 1000.0,
                ns.size(), stamps);
    return 0;
}

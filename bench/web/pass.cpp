// SPDX-License-Identifier: GPL-2.0-or-later
// One pass of cizim's drawing loop: the real program and console, a stroke
// of one new stamp a pass across the canvas, ended on the [X] so that the
// program ends by itself. Two hosts, each as one of the real hosts meets
// the loop:
//   terminal  as the terminal host: the session's pause between looks on
//             the steady clock, every call noted, each frame rendered to
//             terminal bytes;
//   page      as the browser host: an input flag, so the quiet polls skip
//             the host, and each frame drawn as VGA pixels.
// The same file is built natively and to WebAssembly (run under node).
// Prints the median time of a pass over several runs, for each host.
//
//   pass_bench [STAMPS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/headless/host.hpp"
#include "console/host.hpp"
#include "console/pixels/pixels.hpp"
#include "console/vt/render.hpp"

namespace cizim {
void main();
}

namespace {

namespace con = console;

enum class way { terminal, page };

class stroke_host final : public con::display, public con::clock, public con::input_source {
public:
    stroke_host(way w, int stamps) : way_(w), stamps_(stamps) {}

    void present(const con::frame& f) override {
        if (way_ == way::terminal) {
            bytes_.clear();
            render_.render(f, {80, 50}, bytes_);
            return;
        }
        next_.assign(f.cells.begin(), f.cells.end());
        con::frame now = f;
        now.cells = next_;
        if (shown_.empty()) con::pixels::paint(now, {}, picture_);
        else con::pixels::paint_changes(now, {}, before_, {}, picture_);
        shown_.swap(next_);
        before_ = now;
        before_.cells = shown_;
    }
    bool picture_lost() override { return false; }
    // Waits pass at once (there are none while the stroke lasts).
    con::input_got read(con::input_room room, std::int64_t /*timeout_us*/,
                        con::read_reason /*why*/) override {
        const std::size_t n = std::min(room.bytes.size(), ready_.size());
        std::copy_n(ready_.begin(), n, room.bytes.begin());
        ready_.erase(0, n);
        input_waiting_ = ready_.empty() ? 0 : 1;
        return {.bytes = n};
    }
    std::int64_t now_us() override {
        const auto t = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::microseconds>(t).count();
    }
    std::int64_t wall_seconds() override { return 1'000'000'000; }
    // Its reports name cells, as a terminal's do in 80 columns: the default mapping.
    bool mouse_present() override { return true; }
    const int* input_waiting() override { return way_ == way::page ? &input_waiting_ : nullptr; }
    // Each position read brings the stroke's next report: a press on the
    // canvas's first cell, one new cell a pass, the release, then the [X].
    void note(const con::wait_record& w) override {
        if (w.kind != con::wait_kind::mouse_call || w.value != 3) return;
        const int i = passes_++;
        if (i == 0) ready_ += con::term::sgr_press(0, 13, 9);
        else if (i < stamps_) ready_ += con::term::sgr_move(13 + i % 67, 9 + (i / 67) % 40, 0);
        else if (i == stamps_) ready_ += con::term::sgr_release(0, 13, 9);
        else if (i == stamps_ + 1) ready_ += con::term::sgr_press(0, 78, 1);
        input_waiting_ = ready_.empty() ? 0 : 1;
    }
    int passes() const { return passes_; }

private:
    way way_;
    int stamps_;
    int passes_ = 0;
    int input_waiting_ = 0;
    std::string ready_;
    con::renderer render_{{con::colour_depth::palette256, {}}};
    std::string bytes_;
    std::vector<std::uint32_t> picture_ = std::vector<std::uint32_t>(con::pixels::count);
    std::vector<con::cell> shown_, next_;
    con::frame before_;
};

// Nanoseconds a pass, over one whole run of `stamps` stamps.
double one_run(way w, int stamps) {
    stroke_host h(w, stamps);
    const auto start = std::chrono::steady_clock::now();
    {
        // The terminal host's session pauses between looks; the page's looks
        // at its flag every time.
        con::session s(h, w == way::terminal ? con::session::look_again_us : 0);
        cizim::main();
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / static_cast<double>(h.passes());
}

} // namespace

int main(int argc, char** argv) {
    const int stamps = argc > 1 ? std::atoi(argv[1]) : 4000;
    for (const way w : {way::terminal, way::page}) {
        std::vector<double> ns;
        for (int run = 0; run < 9; ++run) ns.push_back(one_run(w, stamps));
        std::sort(ns.begin(), ns.end());
        std::printf("one drawing pass, %s host: %.2f us (median of %zu runs of %d stamps)\n",
                    w == way::terminal ? "terminal" : "page", ns[ns.size() / 2] / 1000.0, ns.size(), stamps);
    }
    return 0;
}

// SPDX-License-Identifier: GPL-2.0-or-later
// The browser host: each frame drawn as VGA pixels and handed to the page's
// canvas; the page's keys and pointer coming in as the bytes a terminal
// sends (the pointer's SGR reports in the picture's pixels), so one decoder
// reads every host's input; every wait given back to the browser through
// Asyncify, so the PC's waiting code does not freeze the page. The page's
// side is console/web/page.js.
#include <emscripten.h>

#include <algorithm>
#include <ctime>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/cp857.hpp"
#include "console/entry.hpp"
#include "console/pixels/pixels.hpp"
#include "console/pixels/pointer.hpp"

// clang-format off
EM_JS(void, js_show, (const std::uint32_t* pixels, int cols, int rows, int x0, int y0, int x1, int y1), {
    Module.webShow(pixels, cols, rows, x0, y0, x1, y1);
});
EM_JS(int, js_take, (std::uint8_t* buf, int max), { return Module.webTake(buf, max); });
EM_ASYNC_JS(void, js_wait, (double ms, int exact), { await Module.webWait(ms, exact); });
EM_JS(void, js_ended, (), { Module.webEnded(); });
// clang-format on

namespace console {

namespace {

// How much work may pass between two yields to the browser. A poll that
// finds nothing does not yield (a yield costs a timer tick), but a loop that
// never waits still lets the page's events in and its picture out this often.
constexpr std::int64_t work_slice_us = 8'000;
// A timer fires a millisecond or more late, so the last few milliseconds of
// a timed wait are not slept on one.
constexpr std::int64_t timer_floor_us = 5'000;
// A browser's timer costs about 0.15 ms of the page's main thread a tick, so
// a program that polls for a key every 10 ms would keep 1.5 % of a core
// busy. Once the program has polled twice in a row with nothing shown and
// nothing come, it is idle: its next input wait lasts at least this long.
// Input ends any wait at once, so no key waits longer; a loop that draws or
// keeps time between its polls is never idle.
constexpr std::int64_t idle_wait_us = 200'000;

// Nonzero while the page holds input bytes. The page is its one writer
// (web_input_waiting gives it the address): the host and a quiet poll only
// look, so a look that finds nothing costs no call out to the page. It
// starts set, for a look at what came before the program started.
int input_waiting = 1;

class web_host final : public display, public clock, public input_source {
public:
    void present(const frame& f) override {
        idle_polls_ = 0;
        blinking_ = pixels::blinks(f);
        const pixels::phase p = blinking_ ? pixels::phase_at(now_us() / 1000) : pixels::phase{};
        pixels::area a{0, 0, picture_width, picture_height};
        if (cells_.empty()) pixels::paint(f, p, picture_);
        else a = pixels::paint_changes(f, p, shown_, phase_, picture_);
        // The frame's cells are the session's: the host keeps its own copy of what it shows.
        cells_.assign(f.cells.begin(), f.cells.end());
        shown_ = f;
        shown_.cells = cells_;
        phase_ = p;
        show(a);
    }

    input_got read(input_room room, std::int64_t timeout_us, read_reason why) override {
        return {.bytes = read_bytes(room.bytes, timeout_us, why)};
    }

    std::size_t read_bytes(std::span<std::uint8_t> buf, std::int64_t timeout_us, read_reason why) {
        std::size_t n = take(buf);
        if (n > 0) return n;
        if (timeout_us <= 0) {
            // A loop's quiet polls skip the host: this is one in hundreds.
            if (now_us() - yielded_us_ >= work_slice_us) n = wait_then_take(0, why, buf);
            return n;
        }
        if (why == read_reason::time) idle_polls_ = 0;
        else if (idle_polls_ >= 2) timeout_us = std::max(timeout_us, idle_wait_us);
        const std::int64_t deadline = now_us() + timeout_us;
        for (std::int64_t left = timeout_us; n == 0 && left > 0; left = deadline - now_us())
            n = wait_then_take(left, why, buf);
        idle_polls_ = n == 0 && why == read_reason::input ? idle_polls_ + 1 : 0;
        return n;
    }

    // The canvas keeps its picture. The blink is the display's own, as the
    // VGA's was: the host keeps the last frame to show it in each phase.
    bool picture_lost() override { return false; }

    std::int64_t now_us() override { return static_cast<std::int64_t>(emscripten_get_now() * 1000.0); }
    std::int64_t wall_seconds() override { return static_cast<std::int64_t>(std::time(nullptr)); }
    const int* input_waiting() override { return &console::input_waiting; }
    // Pointer events: mouse, pen and touch; nothing to ask.
    bool mouse_present() override { return true; }
    // The page reports the pointer at the pixel of the picture it is over.
    mouse_units mouse_position(const input_event& report, shape screen) override {
        if (!report.sgr) return units_of_cell(report.col, report.row, screen);
        return units_of_pixel(report.col - 1, report.row - 1, screen);
    }

    void note(const wait_record& w) override {
        const bool position_read = w.kind == wait_kind::mouse_call && w.value == 3;
        if (position_read) ++position_reads_;
        // A key wait or a pass of a mouse loop waits for the user; a delay
        // only keeps time (an animation). The other mouse services change nothing.
        if (w.kind != wait_kind::mouse_call || position_read) awaits_user_ = w.kind != wait_kind::delay;
    }

    const frame& shown() const { return shown_; }
    // Whether the program's last wait was for the user, not for time: the
    // page tells a screen reader of a still screen only then.
    bool awaits_user() const { return awaits_user_; }
    // For the benchmark: the program's passes (its position reads) and the
    // time it ran, the waits left out.
    std::uint64_t position_reads() const { return position_reads_; }
    // Asked by the page, so in the middle of a wait: what passed of it is waited too.
    double busy_ms() {
        const std::int64_t now = now_us();
        const std::int64_t waiting = wait_start_us_ >= 0 ? now - wait_start_us_ : 0;
        return static_cast<double>(now - started_us_ - waited_us_ - waiting) / 1000.0;
    }

private:
    void show(pixels::area a) { js_show(picture_.data(), shown_.cols, shown_.rows, a.x0, a.y0, a.x1, a.y1); }

    // The next phase of the blink: only the cells that blink are drawn again.
    void blink() {
        const pixels::phase p = pixels::phase_at(now_us() / 1000);
        if (p == phase_) return;
        const pixels::area a = pixels::paint_changes(shown_, p, shown_, phase_, picture_);
        phase_ = p;
        if (a.x0 < a.x1) show(a);
    }

    std::size_t take(std::span<std::uint8_t> buf) {
        if (console::input_waiting == 0) return 0;
        return static_cast<std::size_t>(js_take(buf.data(), static_cast<int>(buf.size())));
    }

    // Gives the browser at most `us` (ends early when input comes), keeps
    // the blink going meanwhile, then takes what came.
    std::size_t wait_then_take(std::int64_t us, read_reason why, std::span<std::uint8_t> buf) {
        if (why == read_reason::time && us < timer_floor_us && now_us() - yielded_us_ < work_slice_us) {
            // Too short for a timer and not yet time to yield: kept here, to the microsecond.
            for (const std::int64_t end = now_us() + us; now_us() < end;) {}
            return take(buf);
        }
        if (blinking_) us = std::min(us, pixels::next_change_ms(now_us() / 1000) * 1000 - now_us());
        wait_start_us_ = now_us();
        js_wait(static_cast<double>(std::max<std::int64_t>(us, 0)) / 1000.0,
                why == read_reason::time ? 1 : 0);
        yielded_us_ = now_us();
        waited_us_ += yielded_us_ - wait_start_us_;
        wait_start_us_ = -1;
        if (blinking_) blink();
        return take(buf);
    }

    std::vector<cell> cells_; // of the frame shown
    frame shown_;
    std::vector<std::uint32_t> picture_ = std::vector<std::uint32_t>(pixels::count);
    pixels::phase phase_;
    bool blinking_ = false;
    int idle_polls_ = 0; // input waits in a row that ended with nothing, nothing shown between
    std::uint64_t position_reads_ = 0;
    bool awaits_user_ = false;
    std::int64_t started_us_ = now_us();
    std::int64_t waited_us_ = 0;
    std::int64_t wait_start_us_ = -1; // in a wait since then
    std::int64_t yielded_us_ = 0;
};

// The host of the running page, for the page's look at the screen, and the
// session while the program runs, for its look at the mouse driver.
web_host* page_host = nullptr;
const session* page_session = nullptr;

} // namespace

int run_in_browser(void (*program)()) {
    // It outlives the program: the page keeps the last picture and may still look at it.
    static web_host h;
    page_host = &h;
    {
        // Its own poll is a look at a flag, cheaper than the browser's clock
        // that the session's interval between looks would read every poll.
        session s(h, 0);
        page_session = &s;
        program();
        s.flush();
        page_session = nullptr;
    }
    js_ended();
    return 0;
}

} // namespace console

// What the page may ask of the screen shown, for its tests: the cells as
// (CP857 byte, attribute) pairs row by row, the shape, and each byte's glyph.
extern "C" {
EMSCRIPTEN_KEEPALIVE const console::cell* web_cells() {
    return console::page_host != nullptr ? console::page_host->shown().cells.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int web_cols() {
    return console::page_host != nullptr ? console::page_host->shown().cols : 0;
}
EMSCRIPTEN_KEEPALIVE int web_rows() {
    return console::page_host != nullptr ? console::page_host->shown().rows : 0;
}
EMSCRIPTEN_KEEPALIVE int web_awaits_user() {
    return console::page_host != nullptr && console::page_host->awaits_user() ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE unsigned web_glyph(int b) { return cp857::glyph(static_cast<std::uint8_t>(b)); }
// The mouse driver's position in its own units (what service 3 answers), -1 with no program running.
EMSCRIPTEN_KEEPALIVE int web_mouse_x() {
    return console::page_session != nullptr ? console::page_session->mouse.x() : -1;
}
EMSCRIPTEN_KEEPALIVE int web_mouse_y() {
    return console::page_session != nullptr ? console::page_session->mouse.y() : -1;
}
// Where the page says it holds input; the figures of the benchmark.
EMSCRIPTEN_KEEPALIVE int* web_input_waiting() { return &console::input_waiting; }
EMSCRIPTEN_KEEPALIVE double web_position_reads() {
    return console::page_host != nullptr ? static_cast<double>(console::page_host->position_reads()) : 0;
}
EMSCRIPTEN_KEEPALIVE double web_busy_ms() {
    return console::page_host != nullptr ? console::page_host->busy_ms() : 0;
}
}

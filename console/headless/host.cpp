// SPDX-License-Identifier: GPL-2.0-or-later
// The headless host: waits advance a virtual clock at once, input comes
// from a script, and whatever the program shows is kept for the tests.
#include "console/headless/host.hpp"

#include <algorithm>
#include <utility>

#include "console/pixels/pointer.hpp"
#include "console/vt/columns.hpp"

namespace console {

// Plays a terminal against scripted input on a virtual clock, so a program's waits cost no real
// time. Timed entries sit in script_ in order of due time; a read that finds ready_ empty brings
// in the front entry if it falls within the wait, and moves the clock there or to the wait's end.
// Mouse calls told to note can add bytes to ready_ or schedule further entries. When an input wait
// has nothing left to come, or the time limit is passed, script_end unwinds the program into run.
headless_host::headless_host() : headless_host(options{}) {}

headless_host::headless_host(const options& o)
    : opts_(o), render_({o.depth, o.caps}), wall_base_(o.wall_start) {}

void headless_host::input_at(std::int64_t ms, std::string bytes) {
    schedule({ms * 1000, std::move(bytes), {}});
}

void headless_host::resize_at(std::int64_t ms, shape size) { schedule({ms * 1000, {}, size}); }

void headless_host::schedule(timed t) {
    // upper_bound puts an entry after those already due at the same time, so inputs scripted for
    // one moment arrive in the order they were added.
    const auto at = std::upper_bound(script_.begin(), script_.end(), t.us,
                                     [](std::int64_t us, const timed& e) { return us < e.us; });
    script_.insert(at, std::move(t));
}

void headless_host::input_after_call(int service, std::uint64_t count, std::string bytes, int then_service,
                                     std::string then) {
    after_.push_back({service, count, std::move(bytes), then_service, std::move(then)});
}

void headless_host::input_ms_after_call(int service, std::uint64_t count, std::int64_t ms,
                                        std::string bytes) {
    // The -1 means no follow-up. An `ms` of 0 leaves later_us at 0, which note handles as bytes
    // that arrive at once.
    after_.push_back({service, count, std::move(bytes), -1, {}, ms * 1000});
}

std::vector<int> headless_host::delays() const {
    std::vector<int> out;
    for (const wait_record& w : waits_)
        if (w.kind == wait_kind::delay) out.push_back(w.value);
    return out;
}

std::uint64_t headless_host::mouse_calls(int service) const {
    return service >= 0 && service < 6 ? calls_[service] : 0;
}

void headless_host::set_wall(std::int64_t seconds_at_now) {
    wall_base_ = seconds_at_now;
    wall_base_us_ = now_us_;
}

std::int64_t headless_host::wall_seconds() { return wall_base_ + (now_us_ - wall_base_us_) / 1'000'000; }

void headless_host::present(const frame& f) {
    ++frames_;
    needed_ = terminal_shape({f.cols, f.rows});
    last_render_.clear();
    render_.render(f, opts_.size, last_render_);
    bytes_ += last_render_.size();
    // The frame holds only a span over its cells, so a kept frame copies them.
    if (opts_.keep_frames)
        kept_.push_back({f.cols,
                         f.rows,
                         {f.cells.begin(), f.cells.end()},
                         f.cursor_visible,
                         f.mouse_visible,
                         f.mouse_x,
                         f.mouse_y,
                         f.redraw_all});
    round_.after_picture();
    raise_flag();
}

// A round of questions ends on time, however long the program waits for input.
input_got headless_host::read(input_room room, std::int64_t timeout_us, read_reason why) {
    timeout_us = round_.clamp_wait(timeout_us);
    const std::int64_t at = now_us_;
    const std::size_t n = take(room.bytes, timeout_us, why);
    if (opts_.log_reads && timeout_us > 0) reads_.push_back({at, timeout_us, why, now_us_, n});
    // take may have moved the clock, so the round checks its time after it, and before the flag,
    // which depends on whether the round is open.
    round_.check_time();
    raise_flag();
    return {.bytes = n};
}

// As the page reports them with its option (an SGR report's pixel), else
// as a terminal: its columns and rows.
mouse_units headless_host::mouse_position(const input_event& report, shape screen) {
    if (opts_.pointer_in_pixels && report.sgr) return units_of_pixel(report.col - 1, report.row - 1, screen);
    return units_of_terminal_cell(report.col, report.row, screen);
}

void headless_host::answer(const input_event& reply) {
    round_.take(reply);
    raise_flag();
}

std::size_t headless_host::take(std::span<std::uint8_t> buf, std::int64_t timeout_us, read_reason why) {
    if (ready_.empty()) {
        // Only an input wait ends the run here; a delay with an empty script just lets its time
        // pass.
        if (script_.empty() && why == read_reason::input) throw script_end{};
        const std::int64_t until = now_us_ + std::max<std::int64_t>(timeout_us, 0);
        if (!script_.empty() && script_.front().us <= until) {
            const timed t = std::move(script_.front());
            script_.pop_front();
            // An overdue entry must not turn the clock back: one due at 3000 us, read at 5000,
            // leaves it at 5000.
            now_us_ = std::max(now_us_, t.us);
            ready_ += t.bytes;
            if (t.size) {
                // A resize brings no bytes, so the read returns 0 before its timeout is up.
                opts_.size = *t.size;
                lost_ = true;
            }
        } else {
            now_us_ = until;
        }
        if (now_us_ > opts_.time_limit_ms * 1000) throw script_end{};
    }
    // What does not fit stays in ready_, and the next read gets it without moving the clock.
    const std::size_t n = std::min(buf.size(), ready_.size());
    std::copy_n(ready_.begin(), n, buf.begin());
    ready_.erase(0, n);
    return n;
}

void headless_host::note(const wait_record& w) {
    switch (w.kind) {
    case wait_kind::delay:
    case wait_kind::getch: waits_.push_back(w); break;
    case wait_kind::kbhit: ++kbhits_; break;
    case wait_kind::mouse_call: {
        if (w.value < 0 || w.value >= 6) break;
        const std::uint64_t n = ++calls_[w.value];
        // Follow-ups are gathered apart, since adding to after_ inside the loop would invalidate
        // its iterator. Each waits for the count after the current one: with 7 calls made, it
        // fires on the 8th.
        std::vector<after_call> next;
        for (auto it = after_.begin(); it != after_.end();) {
            if (it->service == w.value && it->count == n && it->later_us > 0) {
                schedule({now_us_ + it->later_us, std::move(it->bytes), {}});
                it = after_.erase(it);
            } else if (it->service == w.value && it->count == n) {
                ready_ += it->bytes;
                if (it->then_service >= 0 && it->then_service < 6)
                    next.push_back({it->then_service, calls_[it->then_service] + 1, std::move(it->then)});
                it = after_.erase(it);
            } else {
                ++it;
            }
        }
        after_.insert(after_.end(), next.begin(), next.end());
        raise_flag();
        break;
    }
    }
}

bool run(headless_host& h, void (*program)(), const std::function<void(session&)>& look) {
    session s(h, h.settings().look_again_us);
    bool finished = true;
    try {
        program();
    } catch (const script_end&) {
        finished = false;
    }
    // Shows the final state of the screen before `look`, also when the script ran out.
    s.flush();
    if (look) look(s);
    return finished;
}

namespace term {
namespace {
std::string sgr(int code, int col, int row, char final) {
    return "\x1b[<" + std::to_string(code) + ';' + std::to_string(col) + ';' + std::to_string(row) + final;
}
} // namespace
std::string sgr_press(int button, int col, int row) { return sgr(button, col, row, 'M'); }
std::string sgr_release(int button, int col, int row) { return sgr(button, col, row, 'm'); }
std::string sgr_move(int col, int row, int held_button) {
    // 32 marks motion and 3 stands for no button: a plain move sends 35, a drag with the left
    // button 32.
    return sgr(32 + (held_button < 0 ? 3 : held_button), col, row, 'M');
}
} // namespace term

} // namespace console

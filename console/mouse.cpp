// SPDX-License-Identifier: GPL-2.0-or-later
// The PC mouse driver's state behind interrupt 33h. The services read and
// change it; the host's reports move it. A driver that was never found
// (service 0 without a mouse) answers nothing: like an interrupt vector
// that points at a bare IRET, every call hands its registers back unchanged.
#include "console/mouse.hpp"

#include <algorithm>
#include <cstddef>

namespace console {

namespace {

constexpr std::uint16_t button_count = 3;
constexpr std::uint16_t installed = 0xFFFF;
constexpr std::uint16_t button_mask = 0x7;
constexpr int lowest_show_counter = -32768; // the driver keeps it in a signed word

} // namespace

registers mouse_driver::reset(bool present, int cols, int rows) {
    present_ = present;
    cols_ = std::clamp(cols, 1, picture_width);
    rows_ = std::clamp(rows, 1, picture_height);
    // The PC driver puts the pointer in the middle of the screen, hidden,
    // with nothing held and nothing counted.
    x_ = (max_x() + 1) / 2;
    y_ = (max_y() + 1) / 2;
    shown_ = -1;
    buttons_ = 0;
    presses_ = {};
    last_press_ = {};
    unshown_ = 0;
    showing_ = 0;
    moved_unshown_ = false;
    looked_us_ = now_us_;
    held_.clear();
    if (!present) return {};
    return {.ax = installed, .bx = button_count};
}

registers mouse_driver::call(registers in) {
    if (!present_) return in;
    switch (in.ax) {
    case 0: return reset(present_, cols_, rows_);
    case 1: show(); return in;
    case 2: hide(); return in;
    case 3:
        // What is pressed now lasts until the next position read; the
        // position is shown.
        end_pass();
        showing_ = unshown_;
        unshown_ = 0;
        moved_unshown_ = false;
        looked_us_ = now_us_;
        return {.ax = in.ax, .bx = buttons_, .cx = position(x_), .dx = position(y_)};
    case 4: move_to(in.cx, in.dx); return in;
    case 5: return press_information(in.bx);
    default: return in;
    }
}

void mouse_driver::report(mouse_units at, std::uint16_t buttons, std::int64_t at_us) {
    if (!present_) return;
    now_us_ = std::max(now_us_, at_us);
    const held_report r{std::clamp(at.x, 0, max_x()), std::clamp(at.y, 0, max_y()),
                        static_cast<std::uint16_t>(buttons & button_mask), now_us_};
    if (!held_.empty() || must_wait(r)) hold(r);
    else take(r);
}

// A report that repeats the one before it changes nothing and takes no place.
void mouse_driver::hold(const held_report& r) {
    if (!held_.empty() && held_.back().same_as(r)) return;
    if (held_.size() >= held_moves) merge_oldest_move();
    if (held_.full() && !merge_oldest_move()) take_oldest();
    held_.push(r);
}

// The oldest held move (a report that keeps the buttons of the one before
// it) goes: the pointer passes straight from the report before it to the one
// after, and every press and release keeps its place. False when the held
// reports are all presses and releases.
bool mouse_driver::merge_oldest_move() {
    std::uint16_t before = buttons_;
    for (std::size_t i = 0; i < held_.size(); ++i) {
        if (held_.at(i).buttons == before) {
            held_.erase(i);
            return true;
        }
        before = held_.at(i).buttons;
    }
    return false;
}

// Where stale reports went in, the pointer has left the last of them too:
// the first fresh one is where the program finds it.
void mouse_driver::catch_up(std::int64_t now_us) {
    now_us_ = std::max(now_us_, now_us);
    if (held_.empty() || !stale(held_.front(), now_us_)) return;
    while (!held_.empty() && stale(held_.front(), now_us_)) take_oldest();
    if (!held_.empty()) take_oldest();
}

void mouse_driver::let_go() {
    held_.clear();
    buttons_ = 0;
    unshown_ = 0;
    showing_ = 0;
}

// The presses and the position the last position read showed have had their
// pass, so the held reports go in up to the first that moves the pointer
// (the next pass's position) and what follows it, or up to the release of a
// press not shown yet (a second click held with the first).
void mouse_driver::end_pass() {
    showing_ = 0;
    while (!held_.empty() && !must_wait(held_.front())) take_oldest();
}

void mouse_driver::take_oldest() { take(held_.pop()); }

void mouse_driver::take(const held_report& r) {
    if (r.x != x_ || r.y != y_) moved_unshown_ = true;
    x_ = r.x;
    y_ = r.y;
    const std::uint16_t buttons = r.buttons;
    const std::uint16_t pressed = buttons & ~buttons_;
    unshown_ |= pressed;
    for (std::size_t b = 0; b < presses_.size(); ++b) {
        if ((pressed & (1U << b)) == 0) continue;
        if (presses_[b] < 0xFFFF) ++presses_[b];
        last_press_[b] = {position(x_), position(y_)};
    }
    buttons_ = buttons;
}

void mouse_driver::show() {
    if (shown_ < 0) ++shown_;
}

void mouse_driver::hide() {
    if (shown_ > lowest_show_counter) --shown_;
}

// CX and DX are signed words to the driver: a negative coordinate stops at
// the left or top edge.
void mouse_driver::move_to(std::uint16_t cx, std::uint16_t dx) {
    x_ = std::clamp(static_cast<int>(static_cast<std::int16_t>(cx)), 0, max_x());
    y_ = std::clamp(static_cast<int>(static_cast<std::int16_t>(dx)), 0, max_y());
}

// BX names the button: 0 left, 1 right, 2 middle. Its press count is
// answered and cleared; AX is the word of buttons held now.
registers mouse_driver::press_information(std::uint16_t button) {
    registers out{.ax = buttons_};
    if (button >= presses_.size()) return out;
    out.bx = presses_[button];
    out.cx = last_press_[button][0];
    out.dx = last_press_[button][1];
    presses_[button] = 0;
    return out;
}

} // namespace console

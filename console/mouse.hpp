// SPDX-License-Identifier: GPL-2.0-or-later
// Our own PC mouse driver: the interrupt 33h services 0 to 5, fed by the
// host's mouse reports, in the driver's own units. Positions are in driver units, 8 per cell on
// each axis (in 80 columns one unit is one pixel of the VGA's picture);
// the button word has bit 0 left, bit 1 right, bit 2 middle.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "console/ring.hpp"
#include "console/screen.hpp"

namespace console {

struct registers {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
};

// A position in the driver's units, from 0, as service 3 answers it.
struct mouse_units {
    int x = 0;
    int y = 0;
    friend constexpr bool operator==(mouse_units, mouse_units) = default;
};

// The first unit of the 1-based cell (col, row) on a screen of `screen`
// cells: 8 units a row, and across the VGA's 640 pixels shared out among
// the columns. A cell beyond the screen is the one at its edge.
constexpr mouse_units units_of_cell(int col, int row, shape screen) {
    const int cols = std::clamp(screen.cols, 1, picture_width);
    const int rows = std::clamp(screen.rows, 1, picture_height);
    return {picture_width / cols * (std::clamp(col, 1, cols) - 1), 8 * (std::clamp(row, 1, rows) - 1)};
}

// The driver's state; pure, the services feed it and read it.
class mouse_driver {
public:
    // Service 0 with the presence found by the host.
    registers reset(bool present, int cols, int rows);
    registers call(registers in); // services 1 to 5
    // A report of the pointer at `at` (beyond the screen: at its edge) with
    // the buttons held now, read at `at_us` on the host's clock.
    void report(mouse_units at, std::uint16_t buttons, std::int64_t at_us = 0);
    //
    // Every press and every position the terminal reports lasts one whole
    // pass of the program's loop, as a hand's click lasts thousands on the
    // PC: a report that comes before a position read (service 3) has shown
    // the one before it waits, with the reports after it, for the next pass.
    // So a quick tap, or a stroke sent in one read, is seen cell by cell.
    // A press pins the pointer where it was made until a position read has
    // shown it there.
    //
    // Only what is fresh is spread over passes. A held report is stale once
    // `fresh_us` have passed since the later of its arrival and the last
    // position read: the program has been away (a delay, the menu's
    // build-up) while the hand went on. Stale reports go in at once, so that
    // after a long wait the program reads the pointer and the buttons as
    // they are now, as the PC's driver answers; a click made and let go
    // within the wait goes unseen there too.
    static constexpr std::int64_t fresh_us = 50'000;
    // Beyond `held_moves` waiting reports the oldest waiting move is merged
    // into the next, so the pointer never runs further behind the hand.
    // Presses and releases are never merged: every click of a burst keeps
    // its pass up to `held_clicks`; beyond that the oldest click goes in
    // without a pass of its own.
    static constexpr std::size_t held_moves = 64;
    static constexpr std::size_t held_clicks = 64;
    static constexpr std::size_t held_reports = 2 * held_clicks;
    // The host's clock now: held reports gone stale go in. Called at the
    // end of each of the program's delays, so that the polls and the
    // position read after a long wait see the pointer and the buttons as
    // they are.
    void catch_up(std::int64_t now_us);
    // A position read (service 3) is coming: the pass of the program's loop
    // since the last one is over. Called before the terminal is read for it,
    // so that a release read then goes in at once.
    void end_pass();
    // The picture is hidden from the user: whatever is held is let go and
    // nothing held back is shown.
    void let_go();
    bool holding() const { return !held_.empty(); }
    bool cursor_visible() const { return present_ && shown_ == 0; }
    int cell_x() const { return x_ / unit_x() + 1; } // 1-based cell under the mouse
    int cell_y() const { return y_ / 8 + 1; }
    shape screen() const { return {cols_, rows_}; } // the screen of the last reset
    int x() const { return x_; }                    // in driver units, as service 3 answers
    int y() const { return y_; }
    std::uint16_t buttons() const { return buttons_; }

private:
    int unit_x() const { return picture_width / cols_; }
    int max_x() const { return unit_x() * cols_ - 1; }
    int max_y() const { return 8 * rows_ - 1; }
    static std::uint16_t position(int v) { return static_cast<std::uint16_t>(v); }
    void show();
    void hide();
    void move_to(std::uint16_t cx, std::uint16_t dx);
    registers press_information(std::uint16_t button);
    struct held_report {
        int x, y; // in driver units, on the screen
        std::uint16_t buttons;
        std::int64_t at_us; // when it was read
        bool same_as(const held_report& o) const { return x == o.x && y == o.y && buttons == o.buttons; }
    };
    bool releases_unseen(std::uint16_t buttons) const {
        return (buttons_ & ~buttons & (unshown_ | showing_)) != 0;
    }
    bool moves_or_releases(const held_report& r) const {
        return r.x != x_ || r.y != y_ || (buttons_ & ~r.buttons) != 0;
    }
    // A move since the last position read, or a press not shown yet, is
    // seen where it was before the pointer goes on.
    bool must_wait(const held_report& r) const {
        return releases_unseen(r.buttons) || ((moved_unshown_ || pressed_here()) && moves_or_releases(r));
    }
    bool pressed_here() const { return (unshown_ & buttons_) != 0; }
    bool stale(const held_report& r, std::int64_t now_us) const {
        return now_us - std::max(r.at_us, looked_us_) > fresh_us;
    }
    void take(const held_report& r);
    void take_oldest();
    void hold(const held_report& r);
    bool merge_oldest_move();

    bool present_ = false;
    int cols_ = 80;
    int rows_ = 25;
    int x_ = 0;
    int y_ = 0;
    int shown_ = -1; // the driver's show counter: visible at 0
    std::uint16_t buttons_ = 0;
    std::array<std::uint16_t, 3> presses_{};
    std::array<std::array<std::uint16_t, 2>, 3> last_press_{};
    std::uint16_t unshown_ = 0;  // pressed since the last position read
    std::uint16_t showing_ = 0;  // pressed before it, shown by it: held until the next
    bool moved_unshown_ = false; // moved since the last position read: the report lasts to the next
    std::int64_t now_us_ = 0;    // the latest time the host gave
    std::int64_t looked_us_ = 0; // when the last position read was
    ring<held_report, held_reports> held_;
};

} // namespace console

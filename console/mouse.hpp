// SPDX-License-Identifier: GPL-2.0-or-later
// Our own PC mouse driver: the interrupt 33h services 0 to 5, fed by the
// terminal's mouse reports. Positions are in driver units, 8 per cell on
// each axis (in 80 columns one unit is one pixel of the VGA's picture);
// the button word has bit 0 left, bit 1 right, bit 2 middle.
#pragma once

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

// The driver's state; pure, the services feed it and read it.
class mouse_driver {
public:
    // Service 0 with the presence found by the host.
    registers reset(bool present, int cols, int rows);
    registers call(registers in); // services 1 to 5
    // A terminal report at 1-based cell (col, row) with the buttons held now.
    void report(int col, int row, std::uint16_t buttons);
    // A report at 0-based pixel (x, y) of the VGA picture: the driver's unit
    // under that pixel (x is the pixel's column; 8 units a text row).
    void report_pixel(int x, int y, std::uint16_t buttons);
    //
    // Every press and every position the terminal reports lasts one whole
    // pass of the program's loop, as a hand's click lasts thousands on the
    // PC: a report that comes before a position read (service 3) has shown
    // the one before it waits, with the reports after it, for the next pass.
    // So a quick tap, or a stroke sent in one read, is seen cell by cell.
    // At most `held_reports` wait; beyond that the oldest move is merged
    // into the next, so the pointer never runs further behind the hand.
    static constexpr std::size_t held_reports = 64;
    // A position read (service 3) is coming: the pass of the program's loop
    // since the last one is over. Called before the terminal is read for it,
    // so that a release read then goes in at once.
    void end_pass();
    bool holding() const { return !held_.empty(); }
    bool cursor_visible() const { return present_ && shown_ == 0; }
    int cell_x() const { return x_ / unit_x() + 1; } // 1-based cell under the mouse
    int cell_y() const { return y_ / 8 + 1; }
    int x() const { return x_; } // in driver units, as service 3 answers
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
        friend bool operator==(const held_report&, const held_report&) = default;
    };
    void report_position(int x, int y, std::uint16_t buttons);
    bool releases_unseen(std::uint16_t buttons) const {
        return (buttons_ & ~buttons & (unshown_ | showing_)) != 0;
    }
    bool moves_or_releases(const held_report& r) const {
        return r.x != x_ || r.y != y_ || (buttons_ & ~r.buttons) != 0;
    }
    bool must_wait(const held_report& r) const {
        return releases_unseen(r.buttons) || (moved_unshown_ && moves_or_releases(r));
    }
    void take(const held_report& r);
    void take_oldest();
    void hold(const held_report& r);
    void make_room();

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
    ring<held_report, held_reports> held_;
};

} // namespace console

// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse driver's int 33h services on their own: positions in eighths of
// a cell, clamping to the screen, the button word, the press counters and the
// show counter.
#include <gtest/gtest.h>

#include <cstdint>

#include "console/mouse.hpp"
#include "console/pixels/pointer.hpp"

namespace {

using console::mouse_driver;
using console::registers;

constexpr std::uint16_t left = 1, right = 2, middle = 4;

registers service(mouse_driver& m, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                  std::uint16_t dx = 0) {
    return m.call({.ax = ax, .bx = bx, .cx = cx, .dx = dx});
}

// A report at the 1-based cell (col, row) of the driver's screen.
void at_cell(mouse_driver& m, int col, int row, std::uint16_t buttons, std::int64_t at_us = 0) {
    m.report(console::units_of_cell(col, row, m.screen()), buttons, at_us);
}

// A report, after the presses before it have lasted a pass of the
// program's loop (two position reads).
void report(mouse_driver& m, int col, int row, std::uint16_t buttons) {
    m.call({.ax = 3});
    m.call({.ax = 3});
    at_cell(m, col, row, buttons);
}

mouse_driver driver_80x50() {
    mouse_driver m;
    m.reset(true, 80, 50);
    return m;
}

TEST(MouseReset, AnswersInstalledWithThreeButtonsOnlyWhenPresent) {
    mouse_driver m;
    const registers found = m.reset(true, 80, 50);
    EXPECT_EQ(found.ax, 0xFFFF);
    EXPECT_EQ(found.bx, 3);
    const registers missing = m.reset(false, 80, 50);
    EXPECT_EQ(missing.ax, 0);
    EXPECT_EQ(missing.bx, 0);
}

TEST(MouseReset, CentresTheHiddenPointerAndForgetsButtonsAndPresses) {
    mouse_driver m = driver_80x50();
    report(m, 5, 5, left);
    service(m, 1);
    ASSERT_TRUE(m.cursor_visible());
    const registers again = service(m, 0); // service 0 through the services: same reset
    EXPECT_EQ(again.ax, 0xFFFF);
    EXPECT_FALSE(m.cursor_visible());
    const registers pos = service(m, 3);
    EXPECT_EQ(pos.bx, 0);
    EXPECT_EQ(pos.cx, 320);
    EXPECT_EQ(pos.dx, 200);
    EXPECT_EQ(service(m, 5, 0).bx, 0) << "the press before the reset is forgotten";
}

TEST(MouseReset, AMissingDriverAnswersNothingAndIgnoresReports) {
    mouse_driver m;
    m.reset(false, 80, 50);
    report(m, 10, 10, left);
    const registers in{.ax = 3, .bx = 7, .cx = 9, .dx = 11};
    const registers out = m.call(in);
    EXPECT_EQ(out.ax, 3);
    EXPECT_EQ(out.bx, 7);
    EXPECT_EQ(out.cx, 9);
    EXPECT_EQ(out.dx, 11);
    service(m, 1);
    EXPECT_FALSE(m.cursor_visible());
    EXPECT_EQ(m.buttons(), 0);
}

TEST(MousePosition, EveryUnitOfACellShiftsToTheSameColumn) {
    mouse_driver m = driver_80x50();
    for (std::uint16_t unit = 96; unit <= 103; ++unit) {
        service(m, 4, 0, unit, 67);
        const registers pos = service(m, 3);
        EXPECT_EQ(pos.cx, unit);
        EXPECT_EQ(pos.cx >> 3, 12) << unit;
        EXPECT_EQ(pos.dx >> 3, 8);
        EXPECT_EQ(m.cell_x(), 13) << unit;
        EXPECT_EQ(m.cell_y(), 9);
    }
    service(m, 4, 0, 104, 0);
    EXPECT_EQ(service(m, 3).cx >> 3, 13);
}

TEST(MousePosition, AReportLandsInsideItsCell) {
    struct report_case {
        int col, row;
        std::uint16_t cx, dx;
    };
    constexpr report_case cases[] = {
        {1, 1, 0, 0},   {13, 9, 96, 64},    {80, 50, 632, 392},     {0, 0, 0, 0},
        {-3, 7, 0, 48}, {81, 51, 632, 392}, {4096, 4096, 632, 392}, {40, 4096, 312, 392},
    };
    mouse_driver m = driver_80x50();
    for (const auto& c : cases) {
        report(m, c.col, c.row, 0);
        const registers pos = service(m, 3);
        EXPECT_EQ(pos.cx, c.cx) << c.col << "," << c.row;
        EXPECT_EQ(pos.dx, c.dx) << c.col << "," << c.row;
    }
}

// A pixel of the 640x400 picture, as the page reports it: its column is
// the driver's x in every mode; its row gives 8 units a text row (one a
// pixel in 50 rows, one per two in 25). Beyond the picture the pointer
// stops at the screen's edge.
TEST(MousePosition, APixelReportIsTheUnitUnderThatPixel) {
    struct pixel_case {
        int cols, rows, x, y;
        std::uint16_t cx, dx;
        int cell_x, cell_y;
    };
    constexpr pixel_case cases[] = {
        {80, 50, 100, 67, 100, 67, 13, 9},    {80, 50, 0, 0, 0, 0, 1, 1},
        {80, 50, 639, 399, 639, 399, 80, 50}, {80, 50, 700, 4095, 639, 399, 80, 50},
        {80, 50, -5, -1, 0, 0, 1, 1},         {80, 25, 100, 67, 100, 33, 13, 5},
        {80, 25, 639, 399, 639, 199, 80, 25}, {40, 25, 100, 67, 100, 33, 7, 5},
        {40, 25, 655, 401, 639, 199, 40, 25},
    };
    for (const auto& c : cases) {
        mouse_driver m;
        m.reset(true, c.cols, c.rows);
        m.report(console::units_of_pixel(c.x, c.y, m.screen()), 0);
        const registers pos = service(m, 3);
        EXPECT_EQ(pos.cx, c.cx) << c.cols << "x" << c.rows << " " << c.x << "," << c.y;
        EXPECT_EQ(pos.dx, c.dx) << c.cols << "x" << c.rows << " " << c.x << "," << c.y;
        EXPECT_EQ(m.cell_x(), c.cell_x) << c.cols << "x" << c.rows << " " << c.x << "," << c.y;
        EXPECT_EQ(m.cell_y(), c.cell_y) << c.cols << "x" << c.rows << " " << c.x << "," << c.y;
    }
}

TEST(MousePosition, SetPositionIsClampedToTheScreen) {
    struct move_case {
        std::int16_t x, y;
        std::uint16_t cx, dx;
    };
    constexpr move_case cases[] = {
        {0, 0, 0, 0},   {639, 399, 639, 399}, {640, 400, 639, 399},
        {-1, -8, 0, 0}, {32767, 5, 639, 5},   {-32768, 32767, 0, 399},
    };
    mouse_driver m = driver_80x50();
    for (const auto& c : cases) {
        service(m, 4, 0, static_cast<std::uint16_t>(c.x), static_cast<std::uint16_t>(c.y));
        const registers pos = service(m, 3);
        EXPECT_EQ(pos.cx, c.cx) << c.x << "," << c.y;
        EXPECT_EQ(pos.dx, c.dx) << c.x << "," << c.y;
    }
}

TEST(MousePosition, FortyColumnModesHaveSixteenUnitsPerColumn) {
    mouse_driver m;
    m.reset(true, 40, 25);
    EXPECT_EQ(service(m, 3).cx, 320);
    report(m, 40, 25, 0);
    EXPECT_EQ(service(m, 3).cx, 624);
    EXPECT_EQ(service(m, 3).dx, 192);
    EXPECT_EQ(m.cell_x(), 40);
    service(m, 4, 0, 700, 0);
    EXPECT_EQ(service(m, 3).cx, 639);
}

TEST(MousePosition, SetPositionStandsUntilTheNextReport) {
    mouse_driver m = driver_80x50();
    report(m, 30, 20, 0);
    service(m, 4, 0, 100, 67);
    for (int i = 0; i < 3; ++i) {
        const registers pos = service(m, 3);
        EXPECT_EQ(pos.cx, 100);
        EXPECT_EQ(pos.dx, 67);
    }
    EXPECT_EQ(m.cell_x(), 13);
    report(m, 5, 6, 0);
    const registers pos = service(m, 3);
    EXPECT_EQ(pos.cx, 32);
    EXPECT_EQ(pos.dx, 40);
}

TEST(MouseButtons, TheWordHoldsEveryButtonHeldNow) {
    struct word_case {
        std::uint16_t held, word;
    };
    constexpr word_case cases[] = {
        {0, 0}, {left, 1}, {right, 2}, {middle, 4}, {left | right, 3}, {left | middle, 5}, {0xFF, 7},
    };
    mouse_driver m = driver_80x50();
    for (const auto& c : cases) {
        report(m, 10, 10, c.held);
        EXPECT_EQ(service(m, 3).bx, c.word) << c.held;
        EXPECT_EQ(service(m, 5, 0).ax, c.word) << c.held;
        EXPECT_EQ(service(m, 5, 1).ax, c.word) << c.held;
    }
}

TEST(MouseButtons, EachPressInformationCallClearsTheCountOfTheButtonAsked) {
    mouse_driver m = driver_80x50();
    report(m, 13, 9, left);
    report(m, 20, 9, left); // moved while held: no new press
    report(m, 20, 9, 0);
    report(m, 21, 10, left);
    report(m, 40, 30, 0);
    report(m, 41, 31, right);

    const registers first = service(m, 5, 0);
    EXPECT_EQ(first.ax, right);
    EXPECT_EQ(first.bx, 2);
    EXPECT_EQ(first.cx, 160) << "where the last left press was";
    EXPECT_EQ(first.dx, 72);
    const registers second = service(m, 5, 0);
    EXPECT_EQ(second.bx, 0);
    EXPECT_EQ(second.cx, 160) << "the last press position stays";

    const registers r = service(m, 5, 1);
    EXPECT_EQ(r.bx, 1) << "asking about the left button leaves the right one's count";
    EXPECT_EQ(r.cx, 320);
    EXPECT_EQ(r.dx, 240);
    EXPECT_EQ(service(m, 5, 1).bx, 0);
    EXPECT_EQ(service(m, 5, 2).bx, 0);
}

// A quick click, however the terminal's reads cut it: the press lasts from
// the position read after it to the next one, so every poll of one whole
// pass sees it; a press that has had its pass is let go at once.
TEST(MouseButtons, APressLastsAWholePassWhateverComesAfterIt) {
    mouse_driver m = driver_80x50();
    at_cell(m, 13, 9, left);
    at_cell(m, 13, 9, 0);
    const registers first = service(m, 5, 0);
    EXPECT_EQ(first.ax, left) << "released before any poll";
    EXPECT_EQ(first.bx, 1) << "one press counted";
    EXPECT_EQ(service(m, 3).bx, left);
    EXPECT_EQ(service(m, 5, 0).ax, left);
    EXPECT_EQ(service(m, 3).bx, 0) << "the pass is over";
    EXPECT_EQ(service(m, 5, 0).bx, 0);

    at_cell(m, 20, 9, left); // pressed during a pass: the rest of it and the next one see it
    EXPECT_EQ(service(m, 5, 0).ax, left);
    at_cell(m, 20, 9, 0);
    EXPECT_EQ(service(m, 5, 0).ax, left);
    EXPECT_EQ(service(m, 3).bx, left);
    EXPECT_EQ(service(m, 5, 0).ax, left);
    EXPECT_EQ(service(m, 3).bx, 0);

    at_cell(m, 30, 9, left);
    service(m, 3);
    service(m, 3);
    at_cell(m, 30, 9, 0); // a press held for a pass already: its release acts in the middle of one
    EXPECT_EQ(service(m, 5, 0).ax, 0);
    EXPECT_FALSE(m.holding());
}

// A press and its release in one read from the terminal: the press lasts
// from the first position read to the next, and what came after the release
// waits behind it, one position a pass; two clicks in one read show one
// after the other.
TEST(MouseButtons, APressAndItsReleaseInOneReadLastAWholePass) {
    mouse_driver m = driver_80x50();
    at_cell(m, 13, 9, left);
    at_cell(m, 13, 9, 0);
    for (int col = 14; col <= 30; ++col) at_cell(m, col, 20, 0); // moved on, in the same read
    EXPECT_EQ(service(m, 5, 0).ax, left) << "down before the first position read";
    const registers first = service(m, 3);
    EXPECT_EQ(first.bx, left);
    EXPECT_EQ(first.cx, 96);
    EXPECT_EQ(service(m, 5, 0).ax, left) << "down through the pass";
    for (int col = 14; col <= 30; ++col) {
        const registers next = service(m, 3);
        EXPECT_EQ(next.bx, 0) << col;
        EXPECT_EQ(next.cx, 8 * (col - 1)) << col;
        EXPECT_EQ(next.dx, 152) << col;
    }
    EXPECT_FALSE(m.holding());

    for (int i = 0; i < 2; ++i) {
        at_cell(m, 40, 30, left);
        at_cell(m, 40, 30, 0);
    }
    EXPECT_EQ(service(m, 3).bx, left);
    EXPECT_EQ(service(m, 3).bx, left) << "the second click";
    EXPECT_EQ(service(m, 3).bx, 0);
    EXPECT_EQ(service(m, 5, 0).bx, 2);
}

// A stroke the terminal sends in one read: every position it went through
// is shown by a position read of its own, with the button held, the last
// one too; the release then lets go where the stroke ended.
TEST(MouseStroke, EveryPositionOfOneReadLastsAPass) {
    mouse_driver m = driver_80x50();
    at_cell(m, 10, 30, left);
    for (int col = 11; col <= 40; ++col) at_cell(m, col, 30 + col % 3, left);
    at_cell(m, 40, 31, 0);
    for (int col = 10; col <= 40; ++col) {
        const registers r = service(m, 3);
        EXPECT_EQ(r.bx, left) << col;
        EXPECT_EQ(r.cx, 8 * (col - 1)) << col;
        EXPECT_EQ(r.dx, col == 10 ? 232 : 8 * (29 + col % 3)) << col;
        EXPECT_EQ(service(m, 5, 0).ax, left) << "held through the pass at " << col;
    }
    const registers up = service(m, 3);
    EXPECT_EQ(up.bx, 0);
    EXPECT_EQ(up.cx, 312);
    EXPECT_FALSE(m.holding());
    EXPECT_EQ(service(m, 5, 0).cx, 72) << "the one press, where it was";
}

// Moves to the same place add nothing, and a press where the pointer has
// just moved joins that position (two buttons pressed together).
TEST(MouseStroke, RepeatsTakeNoPassAndAPressJoinsTheMove) {
    mouse_driver m = driver_80x50();
    at_cell(m, 20, 20, 0);
    at_cell(m, 20, 20, 0);
    at_cell(m, 20, 20, left);
    at_cell(m, 20, 20, left | right);
    at_cell(m, 21, 20, left | right);
    at_cell(m, 21, 20, left | right);
    const registers first = service(m, 3);
    EXPECT_EQ(first.bx, left | right);
    EXPECT_EQ(first.cx, 152);
    EXPECT_EQ(service(m, 3).cx, 160);
    EXPECT_FALSE(m.holding());
}

// However long a burst, the positions run at most `held_moves` passes
// behind: the oldest moves give way, the presses and releases among them
// keep their places and counts, and the burst's last position is the one
// the pointer ends on.
TEST(MouseStroke, ALongBurstRunsAtMostTheBoundBehind) {
    constexpr int burst = 500;
    const auto col_of = [](int i) { return 1 + i % 80; };
    const auto row_of = [](int i) { return 5 + i / 80; };
    mouse_driver m = driver_80x50();
    at_cell(m, 1, 5, left);
    for (int i = 1; i < burst; ++i) at_cell(m, col_of(i), row_of(i), i >= 200 && i < 300 ? 0 : left);
    at_cell(m, col_of(burst - 1), row_of(burst - 1), 0);

    std::uint16_t was = left;
    int reads = 0, presses = 0, releases = 0;
    registers r{};
    do {
        r = service(m, 3);
        ++reads;
        presses += (r.bx & ~was & left) != 0 ? 1 : 0;
        releases += (was & ~r.bx & left) != 0 ? 1 : 0;
        was = r.bx;
    } while (m.holding() && reads < burst);
    EXPECT_LE(reads, static_cast<int>(mouse_driver::held_moves) + 2);
    EXPECT_GE(reads, static_cast<int>(mouse_driver::held_moves)) << "the last ones each had a pass";
    EXPECT_EQ(r.cx, 8 * (col_of(burst - 1) - 1));
    EXPECT_EQ(r.dx, 8 * (row_of(burst - 1) - 1));
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(presses, 1) << "pressed again after the moves without it";
    EXPECT_EQ(releases, 2);
    const registers info = service(m, 5, 0);
    EXPECT_EQ(info.bx, 2);
    EXPECT_EQ(info.cx, 8 * (col_of(300) - 1)) << "the second press where it was made";
    EXPECT_EQ(info.dx, 8 * (row_of(300) - 1));
}

// A press on the cell where the pointer rests, with a move after it in the
// same read: the press is seen where it was made before the pointer goes on.
TEST(MouseStroke, APressWhereThePointerRestsIsSeenThereBeforeTheMove) {
    mouse_driver m = driver_80x50();
    report(m, 20, 30, 0);
    service(m, 3);
    at_cell(m, 20, 30, left);
    at_cell(m, 21, 30, left);
    const registers first = service(m, 3);
    EXPECT_EQ(first.bx, left);
    EXPECT_EQ(first.cx, 152) << "the press's own cell";
    const registers second = service(m, 3);
    EXPECT_EQ(second.bx, left);
    EXPECT_EQ(second.cx, 160);
    EXPECT_FALSE(m.holding());
}

// Clicks in one read each keep a pass of their own up to the bound; moves
// among them merge first; beyond the bound the oldest clicks go unseen.
TEST(MouseButtons, EveryClickOfABurstKeepsItsPassUpToTheBound) {
    struct burst_case {
        int clicks;
        bool moves; // a move between each release and the next press
        int seen;
    };
    constexpr int bound = static_cast<int>(mouse_driver::held_clicks);
    constexpr burst_case cases[] = {
        {33, false, 33},           {bound, false, bound}, {bound, true, bound},
        {bound + 1, false, bound}, {100, false, bound},
    };
    for (const burst_case& c : cases) {
        mouse_driver m = driver_80x50();
        report(m, 1, 1, 0);
        service(m, 3);
        for (int i = 0; i < c.clicks; ++i) {
            const int col = 1 + i % 80, row = 10 + i / 80;
            if (c.moves) at_cell(m, col, row, 0);
            at_cell(m, col, row, left);
            at_cell(m, col, row, 0);
        }
        int seen = 0, last_col = 0;
        for (int reads = 0; reads < 4 * bound && (m.holding() || m.buttons() != 0); ++reads) {
            const registers r = service(m, 3);
            if (r.bx == left) {
                ++seen;
                last_col = r.cx / 8 + 1;
            }
        }
        EXPECT_EQ(seen, c.seen) << c.clicks << (c.moves ? " with moves" : "");
        EXPECT_EQ(last_col, 1 + (c.clicks - 1) % 80) << "the newest click is kept";
    }
}

// Reports held back while the program was away for longer than the
// freshness allows (no position read through a delay) go in at once: the
// next look sees the pointer and the buttons as they are now. At the loop's
// own pace they are spread over passes, however long that takes.
TEST(MouseFreshness, AfterALongWaitOnlyTheHandAsItIsNowIsSeen) {
    constexpr std::int64_t ms = 1000;
    mouse_driver m = driver_80x50();
    at_cell(m, 3, 1, left, 0);
    EXPECT_EQ(service(m, 3).bx, left); // the press is shown; the program goes away
    for (int col = 4; col <= 79; ++col) at_cell(m, col, 1, left, 5 * col * ms);
    at_cell(m, 79, 1, 0, 400 * ms);
    m.catch_up(430 * ms);
    EXPECT_EQ(service(m, 5, 0).ax, left) << "within the freshness the press still holds";
    m.catch_up(790 * ms);
    EXPECT_EQ(service(m, 5, 0).ax, 0) << "a poll after the wait: let go";
    const registers now = service(m, 3);
    EXPECT_EQ(now.bx, 0);
    EXPECT_EQ(now.cx, 8 * 78);
    EXPECT_FALSE(m.holding());

    // A click made and let go within a wait is not seen by the look after it.
    at_cell(m, 40, 20, left, 900 * ms);
    at_cell(m, 40, 20, 0, 950 * ms);
    m.catch_up(1700 * ms);
    EXPECT_EQ(service(m, 3).bx, 0);
    EXPECT_EQ(service(m, 5, 0).bx, 1) << "the driver still counts the press";

    // The hand still moving at the end of the wait: only its last 50 ms are spread.
    for (int col = 10; col <= 30; ++col) at_cell(m, col, 30, left, (1700 + 40 * (col - 10)) * ms);
    m.catch_up(2510 * ms);
    const registers first = service(m, 3);
    EXPECT_EQ(first.bx, left);
    EXPECT_EQ(first.cx, 8 * 28) << "column 29, read 40 ms before the look";
    EXPECT_EQ(service(m, 3).cx, 8 * 29);
    EXPECT_FALSE(m.holding());

    // At the loop's own pace, a pass every 10 ms, a stroke of one read is
    // shown whole though it takes longer than the freshness.
    for (int col = 40; col <= 69; ++col) at_cell(m, col, 40, left, 3000 * ms);
    at_cell(m, 69, 40, 0, 3000 * ms);
    for (int col = 40; col <= 69; ++col) {
        m.catch_up((3000 + 10 * (col - 39)) * ms);
        const registers r = service(m, 3);
        EXPECT_EQ(r.bx, left) << col;
        EXPECT_EQ(r.cx, 8 * (col - 1)) << col;
    }
    EXPECT_EQ(service(m, 3).bx, 0);
}

TEST(MouseButtons, AnUnknownButtonNumberCountsNothing) {
    mouse_driver m = driver_80x50();
    report(m, 13, 9, left);
    const registers info = service(m, 5, 7);
    EXPECT_EQ(info.ax, left);
    EXPECT_EQ(info.bx, 0);
    EXPECT_EQ(service(m, 5, 0).bx, 1);
}

TEST(MouseCursor, TheShowCounterStopsAtZeroAndHidesBelowIt) {
    mouse_driver m = driver_80x50();
    EXPECT_FALSE(m.cursor_visible());
    service(m, 1);
    EXPECT_TRUE(m.cursor_visible());
    service(m, 1); // already shown: the counter stays at 0
    service(m, 2);
    EXPECT_FALSE(m.cursor_visible());
    service(m, 2);
    service(m, 1);
    EXPECT_FALSE(m.cursor_visible()) << "two hides need two shows";
    service(m, 1);
    EXPECT_TRUE(m.cursor_visible());
}

TEST(MouseCursor, ManyHidesDoNotOverflowTheCounter) {
    mouse_driver m = driver_80x50();
    for (int i = 0; i < 70000; ++i) service(m, 2);
    for (int i = 0; i < 32767; ++i) service(m, 1);
    EXPECT_FALSE(m.cursor_visible());
    service(m, 1);
    EXPECT_TRUE(m.cursor_visible());
}

TEST(MouseServices, UnknownServicesHandTheRegistersBack) {
    mouse_driver m = driver_80x50();
    const registers out = service(m, 0x24, 1, 2, 3);
    EXPECT_EQ(out.ax, 0x24);
    EXPECT_EQ(out.bx, 1);
    EXPECT_EQ(out.cx, 2);
    EXPECT_EQ(out.dx, 3);
}

} // namespace

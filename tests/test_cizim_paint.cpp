// SPDX-License-Identifier: GPL-2.0-or-later
// Painting on the canvas: the small and the big stamp in every paint state,
// where the big stamp sits and where it may not go, strokes, and the button
// polled cell by cell during the canvas scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cizim_support.hpp"

namespace {

using namespace cizim_test;
using cells = std::set<std::pair<int, int>>;

// Console positions of the panel's blocks.
constexpr std::pair<int, int> big_brush{3, 41}, small_brush{9, 41}, big_eraser{3, 34}, small_eraser{3, 32},
    black_swatch{3, 27};
constexpr std::pair<int, int> swatch(int k) { return {k % 2 == 1 ? 3 : 7, 13 + 2 * ((k - 1) / 2)}; }

const console::screen& fresh() {
    static const console::screen s = script().run().screen;
    return s;
}

cells changed(const console::screen& before, const console::screen& after) {
    cells out;
    for (int y = 1; y <= 50; ++y)
        for (int x = 1; x <= 80; ++x)
            if (!(before.at(x, y) == after.at(x, y))) out.insert({x, y});
    return out;
}

cells block(int x1, int y1, int x2, int y2) {
    cells out;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) out.insert({x, y});
    return out;
}

// Clicks on the given cells, one per pass, in order.
outcome clicks(std::initializer_list<std::pair<int, int>> at) {
    script sc;
    for (const auto& [col, row] : at) sc.click(col, row);
    return sc.run();
}

void expect_painted(const console::screen& s, const cells& where, int colour) {
    for (const auto& [x, y] : where) {
        EXPECT_EQ(s.at(x, y).ch, 219) << x << "," << y;
        EXPECT_EQ(fg(s.at(x, y)), colour) << x << "," << y;
    }
}

TEST(CizimPaint, AtStartUpTheSmallBrushPaintsOneBlackCell) {
    const outcome o = clicks({{41, 21}});
    EXPECT_EQ(changed(fresh(), o.screen), (cells{{41, 21}}));
    EXPECT_EQ(o.screen.at(41, 21).attr, 0x00);
    EXPECT_EQ(o.screen.at(41, 21).ch, 219);
}

TEST(CizimPaint, EverySwatchPaintsItsColourWithTheSmallBrush) {
    for (int k = 1; k <= 14; ++k) {
        const outcome o = clicks({swatch(k), {50, 30}});
        EXPECT_EQ(changed(fresh(), o.screen), (cells{{50, 30}})) << k;
        EXPECT_EQ(o.screen.at(50, 30).attr, k) << "colour " << k << " on black";
    }
    const outcome black = clicks({swatch(4), black_swatch, {50, 30}});
    EXPECT_EQ(black.screen.at(50, 30).attr, 0x00) << "the white block of the black swatch paints black";
}

TEST(CizimPaint, TheBigStampCoversSevenByFiveWithTheMouseOnItsFourthRow) {
    // Mouse cell (40, 20) is console (41, 21): columns 38 to 44, rows 18 to 22.
    for (int k = 1; k <= 14; ++k) {
        const outcome o = clicks({big_brush, swatch(k), {41, 21}});
        EXPECT_EQ(changed(fresh(), o.screen), block(38, 18, 44, 22)) << k;
        expect_painted(o.screen, block(38, 18, 44, 22), k);
    }
    const outcome black = clicks({big_brush, {41, 21}});
    EXPECT_EQ(changed(fresh(), black.screen), block(38, 18, 44, 22));
    expect_painted(black.screen, block(38, 18, 44, 22), 0);
}

TEST(CizimPaint, TheErasersPaintWhiteAndKeepTheirOwnSize) {
    // Black first, then each eraser with each brush size.
    const auto big_black = [](std::pair<int, int> size, std::pair<int, int> eraser) {
        return clicks({big_brush, {41, 21}, size, eraser, {41, 21}});
    };
    const outcome small_with_big = big_black(big_brush, small_eraser);
    cells ring = block(38, 18, 44, 22);
    ring.erase({41, 21});
    EXPECT_EQ(changed(fresh(), small_with_big.screen), ring);
    EXPECT_EQ(small_with_big.screen.at(41, 21), fresh().at(41, 21)) << "the fresh canvas's white block";

    const outcome small_with_small = big_black(small_brush, small_eraser);
    EXPECT_EQ(changed(fresh(), small_with_small.screen).size(), 34U);
    EXPECT_EQ(small_with_small.screen.at(41, 21), fresh().at(41, 21));

    for (const auto& size : {small_brush, big_brush}) {
        const outcome o = big_black(size, big_eraser);
        EXPECT_TRUE(changed(fresh(), o.screen).empty()) << "the big eraser wipes the whole block";
    }
}

struct edge_case {
    int col, row;  // console position of the mouse
    bool big_fits; // inside the big stamp's bounds
};

// Mouse cells 12 to 14 and 76 to 78, rows 8 to 10 and 47, are out of bounds.
constexpr edge_case edges[] = {
    {13, 25, false}, {14, 25, false}, {15, 25, false}, {16, 25, true},  {76, 25, true},  {77, 25, false},
    {78, 25, false}, {79, 25, false}, {40, 9, false},  {40, 10, false}, {40, 11, false}, {40, 12, true},
    {40, 47, true},  {40, 48, false}, {13, 9, false},  {79, 48, false}, {16, 12, true},  {76, 47, true},
};

TEST(CizimPaint, TheBigBrushPaintsNothingOutsideItsBoundsAndNeverFallsBack) {
    for (const edge_case& e : edges) {
        const outcome big = clicks({big_brush, {e.col, e.row}});
        const cells want = e.big_fits ? block(e.col - 3, e.row - 3, e.col + 3, e.row + 1) : cells{};
        EXPECT_EQ(changed(fresh(), big.screen), want) << e.col << "," << e.row;

        const outcome small = clicks({{e.col, e.row}});
        EXPECT_EQ(changed(fresh(), small.screen), (cells{{e.col, e.row}})) << e.col << "," << e.row;
    }
}

TEST(CizimPaint, TheBigStampReachesExactlyTheCanvasEdges) {
    const outcome top_left = clicks({big_brush, {16, 12}}); // mouse cell (15, 11)
    EXPECT_EQ(changed(fresh(), top_left.screen), block(13, 9, 19, 13));
    const outcome bottom_right = clicks({big_brush, {76, 47}}); // mouse cell (75, 46)
    EXPECT_EQ(changed(fresh(), bottom_right.screen), block(73, 44, 79, 48));
    EXPECT_EQ(bottom_right.screen.at(80, 48), fresh().at(80, 48)) << "the frame stays";
    EXPECT_EQ(text(bottom_right.screen, 50, 1, 80), std::string(80, ' ')) << "nothing wrapped or scrolled";
}

TEST(CizimPaint, TheBigEraserOutsideItsBoundsLeavesThePaint) {
    for (const edge_case& e : edges) {
        if (e.big_fits) continue;
        const outcome o = clicks({{e.col, e.row}, big_eraser, {e.col, e.row}});
        EXPECT_EQ(changed(fresh(), o.screen), (cells{{e.col, e.row}})) << e.col << "," << e.row;
        EXPECT_EQ(fg(o.screen.at(e.col, e.row)), 0);
    }
}

// Also on a host that keeps an input flag, as the page does: the button
// polls that find it down skip the host, and the strokes are the same.
TEST(CizimPaint, AStrokePaintsOneStampPerPassAndJumpsLeaveGaps) {
    for (const bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        console::headless_host::options opts;
        opts.input_waiting = flag;
        script sc(opts);
        sc.click(swatch(12).first, swatch(12).second);
        sc.stroke({{20, 30}, {21, 30}, {22, 30}, {23, 31}, {26, 31}, {26, 33}});
        const outcome o = sc.run();
        const cells path{{20, 30}, {21, 30}, {22, 30}, {23, 31}, {26, 31}, {26, 33}};
        EXPECT_EQ(changed(fresh(), o.screen), path);
        expect_painted(o.screen, path, 12);
        // Each pass polls the buttons 2,701 times (the last pass ends at its
        // position read); with the flag down only one poll in 1,024 looks.
        const std::uint64_t polls = 2701 * (sc.host.mouse_calls(3) - 1);
        const std::uint64_t every = flag ? console::session::quiet_look_every : 1;
        EXPECT_GE(sc.host.mouse_calls(5) + 1, polls / every);
        EXPECT_LE(sc.host.mouse_calls(5), polls / every + 1);
    }
}

TEST(CizimPaint, AMoveWithoutTheButtonPaintsNothing) {
    script sc;
    sc.host.input_after_call(3, 1, console::term::sgr_move(30, 30));
    sc.host.input_after_call(3, 2, console::term::sgr_move(31, 30));
    const outcome o = sc.run();
    EXPECT_TRUE(changed(fresh(), o.screen).empty());
}

// rxvt-unicode names the left button in the motion reports after its
// release (code 32 where other terminals send 35): only a press holds the
// button, so the pointer moves on without painting. A motion saying no
// button is held ends a press whose release never came.
TEST(CizimPaint, MotionAfterTheReleasePaintsNothingWhateverButtonItNames) {
    script urxvt;
    urxvt.click(41, 21);
    for (std::uint64_t pass = 3; pass <= 5; ++pass)
        urxvt.host.input_after_call(3, pass, console::term::sgr_move(static_cast<int>(39 + pass), 21, left));
    const outcome o = urxvt.run();
    EXPECT_EQ(changed(fresh(), o.screen), (cells{{41, 21}}));

    script lost_release;
    lost_release.host.input_after_call(3, 1, console::term::sgr_press(left, 41, 21));
    lost_release.host.input_after_call(3, 3, console::term::sgr_move(42, 21));
    lost_release.host.input_after_call(3, 4, console::term::sgr_move(43, 21, left));
    EXPECT_EQ(changed(fresh(), lost_release.run().screen), (cells{{41, 21}}));
}

// Mouse cell (40, 20) is the 1,133rd cell of the column-by-column scan;
// with the menu closed 20 polls come before the scan, and a pass has 2,701.
// The button is pressed off the canvas and held there for a whole pass (a
// press always lasts one), then dragged onto the cell and let go during the
// next pass's scan.
TEST(CizimPaint, TheButtonLetGoBeforeTheScanReachesTheMouseCellPaintsNothing) {
    constexpr std::uint64_t poll_at_mouse_cell = 2701 + 20 + (40 - 12) * 40 + (20 - 8) + 1;
    for (const std::uint64_t released_at : {poll_at_mouse_cell, poll_at_mouse_cell + 1}) {
        script sc;
        sc.host.input_after_call(3, 1, console::term::sgr_press(left, 12, 21));
        sc.host.input_after_call(3, 2, console::term::sgr_move(41, 21, left));
        sc.host.input_after_call(5, released_at, console::term::sgr_release(left, 41, 21));
        const cells painted = released_at == poll_at_mouse_cell ? cells{} : cells{{41, 21}};
        EXPECT_EQ(changed(fresh(), sc.run().screen), painted) << released_at;
    }
}

// A stroke's reports in the order the terminal sends them: the press on the
// first cell, the moves with the button held, the release on the last.
std::vector<std::string> stroke_reports(const std::vector<std::pair<int, int>>& path) {
    std::vector<std::string> out;
    out.reserve(path.size() + 1);
    for (const auto& [col, row] : path)
        out.push_back(out.empty() ? console::term::sgr_press(left, col, row)
                                  : console::term::sgr_move(col, row, left));
    out.push_back(console::term::sgr_release(left, path.back().first, path.back().second));
    return out;
}

// Thirty cells over three rows of the canvas.
std::vector<std::pair<int, int>> thirty_cells() {
    std::vector<std::pair<int, int>> path;
    path.reserve(30);
    for (int i = 0; i < 30; ++i) path.emplace_back(20 + i, 30 + i / 10);
    return path;
}

// A stroke that reaches the program in one read (a terminal that writes a
// drag in one piece, or one whose output backed up while the hand moved on),
// and one in reads of 2 to 4 reports at 6 ms a cell, as kitty and VTE send a
// drag at a drawing hand's speed: every cell the mouse went through is
// painted, in the brush's colour.
TEST(CizimPaint, AStrokeInFewReadsPaintsEveryCellItWentThrough) {
    struct reads_case {
        const char* name;
        std::vector<std::size_t> sizes; // reports in each read, repeated
    };
    const reads_case cases[] = {{"one read", {31}}, {"2 to 4 a read", {2, 3, 4, 3}}, {"4 a read", {4}}};
    const std::vector<std::pair<int, int>> path = thirty_cells();
    const std::vector<std::string> reports = stroke_reports(path);
    for (const reads_case& c : cases) {
        SCOPED_TRACE(c.name);
        script sc;
        sc.click(swatch(12).first, swatch(12).second);
        std::size_t sent = 0;
        for (std::size_t k = 0; sent < reports.size(); ++k) {
            const std::size_t n = std::min(c.sizes[k % c.sizes.size()], reports.size() - sent);
            std::string bytes;
            for (std::size_t i = sent; i < sent + n; ++i) bytes += reports[i];
            sent += n;
            sc.host.input_at(1000 + 6 * static_cast<std::int64_t>(sent), bytes);
        }
        const outcome o = sc.run();
        const cells painted = changed(fresh(), o.screen);
        EXPECT_EQ(painted.size(), 30U);
        EXPECT_EQ(painted, cells(path.begin(), path.end()));
        expect_painted(o.screen, painted, 12);
    }
}

// However long a burst in one read, the brush runs at most the driver's
// bound of passes behind it, and the stroke ends where the mouse ended: the
// first cell and the burst's last cells are painted, and the passes after
// the burst number no more than the bound and a few.
TEST(CizimPaint, ALongBurstLagsNoMoreThanTheBoundAndEndsWhereTheMouseDid) {
    std::vector<std::pair<int, int>> path;
    path.reserve(400);
    for (int i = 0; i < 400; ++i) path.emplace_back(13 + i % 67, 9 + i / 67);
    std::string burst;
    for (const std::string& r : stroke_reports(path)) burst += r;
    script sc;
    sc.host.input_after_call(3, 1, burst);
    const outcome o = sc.run();
    const cells painted = changed(fresh(), o.screen);
    constexpr std::size_t bound = 64; // reports the driver holds back at most
    EXPECT_TRUE(painted.contains(path.front()));
    for (std::size_t i = path.size() - (bound - 1); i < path.size(); ++i)
        EXPECT_TRUE(painted.contains(path[i])) << path[i].first << "," << path[i].second;
    EXPECT_LE(painted.size(), bound + 2);
    EXPECT_LE(sc.host.mouse_calls(3), bound + 4);
}

TEST(CizimPaint, OutsideTheCanvasNothingIsPaintedThoughEveryCellIsPolled) {
    constexpr std::pair<int, int> outside[] = {{12, 20}, {80, 20}, {40, 8}, {40, 49},
                                               {40, 50}, {5, 39},  {60, 3}};
    for (const auto& [col, row] : outside) {
        script sc;
        sc.click(col, row);
        const outcome o = sc.run();
        EXPECT_TRUE(changed(fresh(), o.screen).empty()) << col << "," << row;
        EXPECT_EQ(sc.host.mouse_calls(5), 2U * 2701) << "two passes of 2,701 polls";
    }
}

TEST(CizimPaint, PaintingGoesOnUnderTheOpenMenuOnItsBlueBackground) {
    const outcome o = clicks({swatch(4), {3, 1}, {41, 21}});
    EXPECT_EQ(o.screen.at(41, 21).ch, 219);
    EXPECT_EQ(o.screen.at(41, 21).attr, 0x14) << "red on the menu's blue";
    EXPECT_EQ(o.screen.at(1, 2).ch, 201) << "the menu stays open";
}

} // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// What the hand did, as the drawing program sees it: strokes and clicks at
// the loop's own pace are seen whole, each position for a pass; what the
// hand did while the program was away in a long wait (the pop-up menu's
// build-up of 790 ms) is over when it looks again, so no target acts on a
// place the pointer had left. Each case gives the cells painted (all in
// the paint state, black), whether the program ended, and how often the
// menu was drawn.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cizim_support.hpp"

namespace {

using namespace cizim_test;
using cells = std::set<std::pair<int, int>>;
using console::term::sgr_move;
using console::term::sgr_press;
using console::term::sgr_release;

const console::screen& fresh() {
    static const console::screen s = script().run().screen;
    return s;
}

// The canvas cells that differ from the start-up picture.
cells painted(const console::screen& s) {
    cells out;
    for (int y = 9; y <= 48; ++y)
        for (int x = 13; x <= 79; ++x)
            if (!(s.at(x, y) == fresh().at(x, y))) out.insert({x, y});
    return out;
}

// A few cells painted first, so that a drawing lost shows.
const cells drawing{{30, 30}, {31, 30}, {32, 30}};
void draw_first(script& sc) { sc.stroke({{30, 30}, {31, 30}, {32, 30}}); }

// The button pressed on the menu mark, then the hand's path (each cell
// `step_ms` after the last, during the build-up) with the button held, let
// go at its last cell; a probe click on the canvas after the build-up shows
// the paint state.
void drag_from_the_mark(script& sc, const std::vector<std::pair<int, int>>& path, int step_ms = 5) {
    draw_first(sc);
    const std::uint64_t mark = sc.next_pass();
    sc.host.input_after_call(3, mark, sgr_press(left, 3, 1));
    int ms = 0;
    for (const auto& [col, row] : path)
        sc.host.input_ms_after_call(3, mark, ms += step_ms, sgr_move(col, row, left));
    sc.host.input_ms_after_call(3, mark, ms + step_ms,
                                sgr_release(left, path.back().first, path.back().second));
    sc.next_pass(); // the pass after the build-up
    sc.click(41, 21);
}

std::vector<std::pair<int, int>> line(int col1, int row1, int col2, int row2) {
    std::vector<std::pair<int, int>> out;
    for (int c = col1, r = row1;; c += (col2 > c) - (col2 < c), r += (row2 > r) - (row2 < r)) {
        out.emplace_back(c, r);
        if (c == col2 && r == row2) return out;
    }
}

std::vector<std::pair<int, int>> operator+(std::vector<std::pair<int, int>> a,
                                           const std::vector<std::pair<int, int>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A stroke's reports: the press on the first cell, moves with the button
// held, the release on the last.
std::vector<std::string> stroke_reports(const std::vector<std::pair<int, int>>& path) {
    std::vector<std::string> out;
    out.reserve(path.size() + 1);
    for (const auto& [col, row] : path)
        out.push_back(out.empty() ? sgr_press(left, col, row) : sgr_move(col, row, left));
    out.push_back(sgr_release(left, path.back().first, path.back().second));
    return out;
}

// The reports sent from virtual time `ms`, `per_read` of them in each read,
// a read every 6 ms a report, as kitty and VTE send a drawing hand.
void send_in_reads(script& sc, const std::vector<std::string>& reports, std::vector<std::size_t> per_read,
                   std::int64_t ms = 1000) {
    std::size_t sent = 0;
    for (std::size_t k = 0; sent < reports.size(); ++k) {
        const std::size_t n = std::min(per_read[k % per_read.size()], reports.size() - sent);
        std::string bytes;
        for (std::size_t i = sent; i < sent + n; ++i) bytes += reports[i];
        sent += n;
        sc.host.input_at(ms + 6 * static_cast<std::int64_t>(sent), bytes);
    }
}

const std::vector<std::pair<int, int>> thirty = line(20, 35, 49, 35);
const cells probe{{41, 21}};

cells operator|(cells a, const cells& b) {
    a.insert(b.begin(), b.end());
    return a;
}

struct hand_case {
    const char* name;
    std::function<void(script&)> act;
    cells painted;
    bool finished = false; // the program ended
    int menus = 0;         // times the pop-up menu was drawn
    console::headless_host::options host{};
};

TEST(CizimHand, OnlyWhereThePointerIsWhenTheProgramLooksActs) {
    const std::vector<hand_case> cases = {
        {"along the title bar past the X, let go on ] at (79, 1) within 0.4 s",
         [](script& sc) { drag_from_the_mark(sc, line(4, 1, 79, 1)); }, drawing | probe, false, 1},
        {"down column 4 over Yeni, let go at (4, 22)",
         [](script& sc) { drag_from_the_mark(sc, line(4, 2, 4, 22), 15); }, drawing | probe, false, 1},
        {"through Iptal, let go at (4, 14)",
         [](script& sc) {
             drag_from_the_mark(sc, line(4, 2, 4, 12) + line(5, 12, 8, 12) + line(7, 13, 4, 14), 15);
         },
         drawing | probe, false, 1},
        {"over the hidden swatches, let go on the frame at (9, 16)",
         [](script& sc) {
             drag_from_the_mark(sc, line(3, 2, 3, 13) + line(4, 14, 7, 15) + line(8, 16, 9, 16), 15);
         },
         drawing | probe, false, 1},
        {"off the mark and back onto it, let go during the build-up",
         [](script& sc) { drag_from_the_mark(sc, line(4, 1, 8, 1) + line(7, 1, 3, 1), 20); }, drawing | probe,
         false, 1},
        {"a press and release on the X during the build-up",
         [](script& sc) {
             draw_first(sc);
             const std::uint64_t mark = sc.next_pass();
             sc.host.input_after_call(3, mark, sgr_press(left, 3, 1) + sgr_release(left, 3, 1));
             sc.host.input_ms_after_call(3, mark, 300, sgr_press(left, 78, 1));
             sc.host.input_ms_after_call(3, mark, 350, sgr_release(left, 78, 1));
             sc.next_pass();
             sc.click(41, 21);
         },
         drawing | probe, false, 1},
        {"held on the mark at the build-up's end: drawn again, as on the PC",
         [](script& sc) {
             const std::uint64_t mark = sc.next_pass();
             sc.host.input_after_call(3, mark, sgr_press(left, 3, 1));
             sc.host.input_ms_after_call(3, mark, 100, sgr_move(4, 1, left));
             sc.host.input_ms_after_call(3, mark, 700, sgr_move(3, 1, left));
             sc.host.input_after_call(3, mark + 1, sgr_release(left, 3, 1));
         },
         {},
         false,
         2},
        {"a 30-cell stroke in one read", [](script& sc) { send_in_reads(sc, stroke_reports(thirty), {31}); },
         cells(thirty.begin(), thirty.end())},
        {"a stroke in reads of 2 to 4 reports",
         [](script& sc) {
             send_in_reads(sc, stroke_reports(thirty), {2, 3, 4, 3});
         },
         cells(thirty.begin(), thirty.end())},
        {"a quick click, press and release in one read", [](script& sc) { sc.click_in_one_read(41, 21); },
         probe},
        {"a press where the pointer rests, a move in the same read",
         [](script& sc) {
             sc.host.input_after_call(3, sc.next_pass(), sgr_move(50, 30));
             sc.host.input_after_call(3, sc.next_pass(), sgr_press(left, 50, 30) + sgr_move(51, 30, left));
             sc.host.input_after_call(3, sc.next_pass() + 1, sgr_release(left, 51, 30));
         },
         {{50, 30}, {51, 30}}},
        {"a held drag across a resize to a larger terminal",
         [](script& sc) {
             send_in_reads(sc, stroke_reports(line(20, 40, 27, 40)), {1});
             sc.host.resize_at(1020, {100, 60});
         },
         cells{{20, 40}, {21, 40}, {22, 40}, {23, 40}, {24, 40}, {25, 40}, {26, 40}, {27, 40}}},
    };
    for (const hand_case& c : cases) {
        SCOPED_TRACE(c.name);
        script sc(c.host);
        c.act(sc);
        const outcome o = sc.run();
        EXPECT_EQ(o.finished, c.finished);
        EXPECT_EQ(painted(o.screen), c.painted);
        for (const auto& [x, y] : c.painted) EXPECT_EQ(fg(o.screen.at(x, y)), 0) << x << "," << y;
        EXPECT_EQ(sc.host.delays().size(), 79U * static_cast<std::size_t>(c.menus));
        if (c.menus > 0) {
            EXPECT_EQ(o.screen.at(1, 2).ch, 201) << "the menu stays open";
        }
    }
}

} // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// The click targets of one pass: every target with the menu closed and open,
// the cells beside them, the swatches hidden under the open menu, and other
// buttons held with the left one.
//
// The paint state and the brush size live in main alone, so each case reads
// them back by painting: two probe spots are painted big, one black and one
// yellow, before the click; after it, one stroke on each shows the colour
// and the size. Each case runs from two starting states that differ in both
// values, so that a click which sets the value already held still shows.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "cizim_support.hpp"

namespace {

using namespace cizim_test;

enum class effect { none, opens_menu, new_picture, cancel, quits, renk, cizayar };

struct click_case {
    int col, row; // console position clicked
    bool menu_open;
    effect what;
    int value = 0; // the new renk or cizayar
    std::vector<int> buttons = {left};
};

struct state {
    int renk, cizayar;
};

constexpr state prior_a{14, 1}; // yellow, big brush
constexpr state prior_b{1, 0};  // blue, small brush

struct probe {
    int col, row; // console position of the mouse
    int colour;   // what the spot was painted with before the click
};
constexpr probe probe_black{31, 21, 0};
constexpr probe probe_yellow{61, 31, 14};

state after(const click_case& c, state prior) {
    if (c.what == effect::renk) return {c.value, prior.cizayar};
    if (c.what == effect::cizayar) return {prior.renk, c.value};
    return prior;
}

int painted_colour(int renk) { return renk == 16 ? 0 : renk <= 0 ? 15 : renk; }

// The 7 by 5 cells of a big stamp at `p`, row by row: the colours a probe
// stroke in state `st` leaves on a spot painted `under`.
std::array<int, 35> expected_spot(state st, int under) {
    std::array<int, 35> out;
    out.fill(under);
    const bool big = st.renk == -1 || (st.renk > 0 && st.cizayar == 1);
    if (big) out.fill(painted_colour(st.renk));
    else out[3 * 7 + 3] = painted_colour(st.renk);
    return out;
}

std::array<int, 35> spot(const console::screen& s, probe p) {
    std::array<int, 35> out{};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c) {
            const console::cell cell = s.at(p.col - 3 + c, p.row - 3 + r);
            out[static_cast<std::size_t>(r * 7 + c)] = cell.ch == 219 ? fg(cell) : -1;
        }
    return out;
}

bool menu_shown(const console::screen& s) { return s.at(1, 2).ch == 201 && s.at(1, 2).attr == 0x13; }

void set_up(script& sc, state prior) {
    sc.click(3, 41); // big brush, black
    sc.click(probe_black.col, probe_black.row);
    sc.click(7, 25); // yellow
    sc.click(probe_yellow.col, probe_yellow.row);
    if (prior.renk == prior_b.renk) {
        sc.click(3, 13); // blue
        sc.click(9, 41); // small brush
    }
}

std::string describe(const click_case& c) {
    std::string s = "(";
    s += std::to_string(c.col);
    s += ',';
    s += std::to_string(c.row);
    s += ") menu ";
    s += c.menu_open ? "open" : "closed";
    return s;
}

// Clicks the cells of `group` one pass after another; all but the last must
// do nothing.
void check(const std::vector<click_case>& group, state prior) {
    const click_case& c = group.back();
    std::string clicked;
    for (const click_case& g : group) {
        clicked += describe(g);
        clicked += ' ';
    }
    SCOPED_TRACE("click at " + clicked + "starting from renk " + std::to_string(prior.renk));
    script sc;
    set_up(sc, prior);
    if (c.menu_open) sc.click(3, 1);
    for (const click_case& g : group) sc.click(g.col, g.row, g.buttons);
    sc.click(probe_black.col, probe_black.row);
    sc.click(probe_yellow.col, probe_yellow.row);
    const outcome o = sc.run();

    EXPECT_EQ(o.finished, c.what == effect::quits);
    if (c.what == effect::quits) return;
    const bool open = c.what == effect::opens_menu ||
                      (c.menu_open && c.what != effect::new_picture && c.what != effect::cancel);
    EXPECT_EQ(menu_shown(o.screen), open);
    const state now = after(c, prior);
    const bool fresh_canvas = c.what == effect::new_picture;
    EXPECT_EQ(spot(o.screen, probe_black), expected_spot(now, fresh_canvas ? 15 : probe_black.colour));
    EXPECT_EQ(spot(o.screen, probe_yellow), expected_spot(now, fresh_canvas ? 15 : probe_yellow.colour));
}

void check_both(const std::vector<click_case>& group) {
    check(group, prior_a);
    check(group, prior_b);
}

void check_both(const click_case& c) { check_both(std::vector<click_case>{c}); }

// The panel's targets: the brush-size blocks, the erasers, the swatches.
struct panel_target {
    int col, row;
    effect what;
    int value;
};
constexpr panel_target panel_targets[] = {
    {3, 41, effect::cizayar, 1}, {9, 41, effect::cizayar, 0}, {3, 34, effect::renk, -1},
    {3, 32, effect::renk, 0},    {3, 13, effect::renk, 1},    {7, 13, effect::renk, 2},
    {3, 15, effect::renk, 3},    {7, 15, effect::renk, 4},    {3, 17, effect::renk, 5},
    {7, 17, effect::renk, 6},    {3, 19, effect::renk, 7},    {7, 19, effect::renk, 8},
    {3, 21, effect::renk, 9},    {7, 21, effect::renk, 10},   {3, 23, effect::renk, 11},
    {7, 23, effect::renk, 12},   {3, 25, effect::renk, 13},   {7, 25, effect::renk, 14},
    {3, 27, effect::renk, 16},
};

TEST(CizimClicks, EveryPanelTargetActsWithTheMenuClosedAndOpen) {
    for (const panel_target& t : panel_targets)
        for (const bool open : {false, true}) check_both({t.col, t.row, open, t.what, t.value});
}

TEST(CizimClicks, TheCellsBesideEveryPanelTargetDoNothing) {
    for (const panel_target& t : panel_targets) {
        std::vector<click_case> beside;
        for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
            beside.push_back({t.col + dx, t.row + dy, false, effect::none});
        check_both(beside);
    }
}

const std::vector<click_case> title_and_menu_cases = {
    // The menu mark, and the label beside it.
    {3, 1, false, effect::opens_menu},
    {3, 1, true, effect::opens_menu},
    {2, 1, false, effect::none},
    {4, 1, false, effect::none},
    {3, 2, false, effect::none},
    {5, 1, false, effect::none},
    {8, 1, false, effect::none},
    {5, 1, true, effect::none},
    // "Yeni" on row 4, columns 4 to 7.
    {4, 4, true, effect::new_picture},
    {7, 4, true, effect::new_picture},
    {4, 4, false, effect::none},
    {7, 4, false, effect::none},
    {3, 4, true, effect::none},
    {8, 4, true, effect::none},
    {5, 3, true, effect::none},
    {5, 5, true, effect::none},
    // "İptal" on row 12, columns 4 to 8.
    {4, 12, true, effect::cancel},
    {8, 12, true, effect::cancel},
    {4, 12, false, effect::none},
    {8, 12, false, effect::none},
    {3, 12, true, effect::none},
    {9, 12, true, effect::none},
    {6, 11, true, effect::none},
    // Drawn only: "Aç...", "Kaydet", "Hakkında".
    {4, 6, true, effect::none},
    {5, 8, true, effect::none},
    {5, 16, true, effect::none},
    // The "Ç" of "ÇIKIŞ", only while the menu is open.
    {4, 20, true, effect::quits},
    {4, 20, false, effect::none},
    {5, 20, true, effect::none},
    {3, 20, true, effect::none},
    {4, 21, true, effect::none},
    // The "X" of "[X]", menu open or not; its brackets and the label.
    {78, 1, false, effect::quits},
    {78, 1, true, effect::quits},
    {77, 1, false, effect::none},
    {79, 1, false, effect::none},
    {78, 2, false, effect::none},
    {70, 1, false, effect::none},
    // Hidden swatches under the open menu still react, and the menu stays.
    {7, 13, true, effect::renk, 2},
    {3, 15, true, effect::renk, 3},
    {7, 15, true, effect::renk, 4},
    {7, 21, true, effect::renk, 10},
    // The big eraser's second line is no target.
    {6, 35, false, effect::none},
};

TEST(CizimClicks, TheTitleBarAndTheMenuItems) {
    for (const click_case& c : title_and_menu_cases) check_both(c);
}

// Only the left button held alone counts.
const std::vector<click_case> other_button_cases = {
    {7, 15, false, effect::none, 0, {left, right}}, {7, 15, false, effect::none, 0, {left, middle}},
    {7, 15, false, effect::none, 0, {right}},       {3, 41, false, effect::none, 0, {left, right}},
    {3, 1, false, effect::none, 0, {left, right}},  {3, 1, false, effect::none, 0, {left, middle}},
    {78, 1, false, effect::none, 0, {left, right}}, {4, 20, true, effect::none, 0, {left, middle}},
    {4, 4, true, effect::none, 0, {right}},         {4, 12, true, effect::none, 0, {middle}},
};

TEST(CizimClicks, AnotherButtonHeldWithTheLeftOneActsOnNothing) {
    for (const click_case& c : other_button_cases) check_both(c);
}

TEST(CizimClicks, BothButtonsOnTheCanvasPaintNothing) {
    for (const std::vector<int>& held : {std::vector<int>{left, right}, {left, middle}, {right}}) {
        script sc;
        sc.click(41, 21, held);
        const outcome o = sc.run();
        EXPECT_EQ(o.screen.at(41, 21).attr, 0x0F) << held.size();
    }
}

// A quick click still clicks whether its press and its release come in one
// read from the terminal or in two, the release read by the poll right after
// the press: on a swatch, on the canvas, on the menu mark and on the "X".
TEST(CizimClicks, AQuickClickStillClicksHoweverTheReadsCutIt) {
    for (const auto quick : {&script::click_in_one_read, &script::click_in_two_reads}) {
        SCOPED_TRACE(quick == &script::click_in_one_read ? "one read" : "two reads");
        script sc;
        (sc.*quick)(7, 25);  // yellow
        (sc.*quick)(41, 21); // a small stamp
        (sc.*quick)(3, 1);   // the menu
        const outcome o = sc.run();
        EXPECT_EQ(o.screen.at(41, 21).ch, 219);
        EXPECT_EQ(fg(o.screen.at(41, 21)), 14);
        EXPECT_TRUE(menu_shown(o.screen));

        script quits;
        (quits.*quick)(78, 1);
        EXPECT_TRUE(quits.run().finished);
    }
}

} // namespace

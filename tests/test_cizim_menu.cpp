// SPDX-License-Identifier: GPL-2.0-or-later
// The pop-up menu: its box as drawn, the build-up with its pauses, and what
// New, Cancel and Exit do; and the driver calls of one pass.
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "cizim_support.hpp"

namespace {

using namespace cizim_test;

// One screen row, one character per column in each string. Colours and backgrounds are attribute
// nibbles as hex digits; a dot in colours marks a blank cell, whose foreground these tables
// therefore leave unchecked.
struct menu_row {
    std::string_view text, colours, backgrounds;
};

// Columns 1 to 11 of rows 2 to 22 with the menu open.
// clang-format off
constexpr std::array<menu_row, 21> open_menu = {{
    {"╔═════════╗", "33333333333", "11111111111"}, // 2
    {"║         ║", "3.........3", "11111111111"},
    {"║  Yeni   ║", "3..FFFF...3", "11111111111"},
    {"║         ║", "3.........3", "11111111111"},
    {"║  Aç...  ║", "3..FFFFF..3", "11111111111"},
    {"║         ║", "3.........3", "11111111111"},
    {"║  Kaydet ║", "3..FFFFFF.3", "11111111111"},
    {"║         ║", "3.........3", "11111111111"},
    {"║---------║", "3FFFFFFFFF3", "11111111111"}, // 10
    {"║         ║", "3.........3", "11111111111"},
    {"║  İptal  ║", "3..FFFFF..3", "11111111111"},
    {"║---------║", "3FFFFFFFFF3", "11111111111"},
    {"║         ║", "3.........3", "11111111111"},
    {"║  Çizim  ║", "3..FFFFF..3", "11111111111"}, // 15
    {"║ Hakkında║", "3.FFFFFFFF3", "11111111111"},
    {"║         ║", "3.........3", "11111111111"},
    {"║---------║", "3FFFFFFFFF3", "11111111111"},
    {"║         ║", "3.........3", "11111111111"},
    {"║  ÇIKIŞ  ║", "3..AFFFF..3", "11111111111"}, // 20
    {"║         ║", "3.........3", "11111111111"},
    {"╚═════════╝", "33333333333", "11111111111"},
}};
// clang-format on

void expect_open_menu(const console::screen& s) {
    // Screen rows count from 1 and the table from 0, so row 2 is entry 0 and row 22 is entry 20.
    // The row number in the message tells which line of the box differs.
    for (int y = 2; y <= 22; ++y) {
        const menu_row& want = open_menu[static_cast<std::size_t>(y - 2)];
        EXPECT_EQ(text(s, y, 1, 11), want.text) << "row " << y;
        EXPECT_EQ(colours(s, y, 1, 11), want.colours) << "row " << y;
        EXPECT_EQ(backgrounds(s, y, 1, 11), want.backgrounds) << "row " << y;
    }
}

// The picture after a run without input, which the other tests compare against. The program runs
// for it once, at the first call; the static copy outlives the temporary outcome, so the returned
// reference stays valid.
const console::screen& fresh() {
    static const console::screen s = script().run().screen;
    return s;
}

TEST(CizimMenu, TheOpenMenuWritesAll231CellsOfItsBox) {
    script sc;
    sc.click(3, 1);
    const outcome o = sc.run();
    expect_open_menu(o.screen);
    EXPECT_EQ(o.screen.at(4, 20).ch, 0x80); // Ç
    EXPECT_EQ(o.screen.at(4, 20).attr, 0x1A) << "light green on blue";
    EXPECT_EQ(o.screen.at(5, 20).attr, 0x1F) << "white on blue";
    // This cell is blank, so the table shows only a dot for it; its foreground needs a check of
    // its own.
    EXPECT_EQ(o.screen.at(2, 21).attr, 0x1A) << "the last row follows the highlight's colours";
    EXPECT_EQ(o.screen.attribute(), 0x1A);
    // Drawing the box must not spill to its right. ASSERT stops at the first differing cell
    // instead of reporting thousands.
    for (int y = 1; y <= 50; ++y)
        for (int x = 12; x <= 80; ++x) ASSERT_EQ(o.screen.at(x, y), fresh().at(x, y)) << x << "," << y;
}

TEST(CizimMenu, OneOpeningWaits79TimesTenMilliseconds) {
    script sc;
    sc.click(3, 1);
    sc.run();
    EXPECT_EQ(sc.host.delays(), std::vector<int>(79, 10));
    // 79 pauses of 10 ms make 790. This is a lower bound because the clock may also advance
    // outside the pauses.
    EXPECT_GE(sc.host.now_ms(), 790);
}

// The first changed cell of each step, in drawing order; a pause comes
// before every step, and the highlight joins the row of "ÇIKIŞ" unpaused.
std::vector<std::pair<int, int>> drawing_order() {
    // The steps add up as 11 for the top edge, 2 for each of the 19 side rows (38), 2 bottom
    // corners, 9 for the rest of the bottom edge and 19 for the inner rows: 79, one for each
    // pause.
    std::vector<std::pair<int, int>> steps{{1, 2}};
    for (int x = 2; x <= 10; ++x) steps.push_back({x, 2});
    steps.push_back({11, 2});
    for (int y = 3; y <= 21; ++y) {
        steps.push_back({1, y});
        steps.push_back({11, y});
    }
    steps.push_back({1, 22});
    steps.push_back({11, 22});
    for (int x = 2; x <= 10; ++x) steps.push_back({x, 22});
    // Each inner row is filled in a single step, so its leftmost cell, column 2, stands for the
    // whole row.
    for (int y = 3; y <= 21; ++y) steps.push_back({2, y});
    return steps;
}

TEST(CizimMenu, TheBoxBuildsUpOneStepAfterEachPause) {
    console::headless_host::options opts;
    opts.keep_frames = true;
    script sc(opts);
    sc.click(3, 1);
    sc.run();
    const auto& all = sc.host.kept_frames();
    // The cleared screen shown before the mouse check, the start-up picture,
    // then one frame at each pause, then the next pass.
    ASSERT_FALSE(all.empty());
    ASSERT_FALSE(all.front().mouse_visible);
    // Dropping the cleared screen makes index 0 the start-up picture and index n the screen at
    // pause n. The check for an empty list has to come first, as begin() + 1 is undefined on one.
    const std::vector<console::headless_host::kept_frame> frames(all.begin() + 1, all.end());
    // The loop reads up to frames[k + 2] with k = 78, which is index 80, so 81 frames are the
    // least that can be indexed.
    ASSERT_GE(frames.size(), 81U);
    const auto at = [](const console::headless_host::kept_frame& f, int x, int y) {
        // Cells are stored row by row from 0 while x and y count from 1: with 80 columns, (4, 20)
        // is 19 * 80 + 3 = 1523.
        return f.cells[static_cast<std::size_t>((y - 1) * f.cols + (x - 1))];
    };
    const std::vector<std::pair<int, int>> order = drawing_order();
    ASSERT_EQ(order.size(), 79U);
    for (std::size_t k = 0; k < 79; ++k) {
        const auto& shown = frames[k + 1]; // at pause k + 1: steps 1 to k drawn
        const auto& after = frames[k + 2];
        const auto [x, y] = order[k];
        // The mask 0x70 keeps just the background bits. They turn from black to blue when a step
        // is drawn, whatever character or foreground the cell gets.
        EXPECT_EQ(at(shown, x, y).attr & 0x70, 0x00) << "step " << k + 1 << " not yet drawn at its pause";
        EXPECT_EQ(at(after, x, y).attr & 0x70, 0x10) << "step " << k + 1 << " drawn before the next pause";
    }
    // Row 20 is step 78 (60 steps for the frame, then rows 3 to 20), so it first shows at pause
    // 79, and its highlight must already be there. At pause 78 the cell is still untouched.
    EXPECT_EQ(at(frames[79], 4, 20).attr, 0x1A) << "the highlight is drawn before the last pause";
    EXPECT_EQ(at(frames[78], 4, 20).attr, 0x00);
}

TEST(CizimMenu, HoldingTheButtonOnTheMarkRedrawsTheMenuEveryPass) {
    script sc;
    // The press arrives after the position read of pass 1 and the release after that of pass 4, so
    // passes 1, 2 and 3 find the button down and each draws the full menu: 3 * 79 = 237 pauses.
    sc.host.input_after_call(3, 1, console::term::sgr_press(left, 3, 1));
    sc.host.input_after_call(3, 4, console::term::sgr_release(left, 3, 1));
    const outcome o = sc.run();
    EXPECT_EQ(sc.host.delays().size(), 3U * 79);
    expect_open_menu(o.screen);
}

TEST(CizimMenu, CancelBlackensTheBoxAndRedrawsThePanel) {
    script sc;
    sc.click(41, 21); // a black cell on the canvas
    sc.click(3, 1);
    // Row 12 of the box holds "İptal".
    sc.click(4, 12);
    const outcome o = sc.run();
    EXPECT_EQ(o.screen.at(41, 21).attr, 0x00) << "the painting stays";
    for (int y = 2; y <= 22; ++y) {
        EXPECT_EQ(text(o.screen, y, 1, 11), text(fresh(), y, 1, 11)) << "row " << y;
        EXPECT_EQ(colours(o.screen, y, 1, 11), colours(fresh(), y, 1, 11)) << "row " << y;
        // Asked for as plain zeros, so a blue cell left behind fails here even where text and
        // foreground already match.
        EXPECT_EQ(backgrounds(o.screen, y, 1, 11), std::string(11, '0')) << "row " << y;
    }
    // The whole screen except the one painted cell must equal the start-up picture.
    for (int y = 1; y <= 50; ++y)
        for (int x = 1; x <= 80; ++x)
            if (x != 41 || y != 21) {
                ASSERT_EQ(o.screen.at(x, y), fresh().at(x, y)) << x << "," << y;
            }
}

TEST(CizimMenu, NewGivesTheStartUpPictureAgain) {
    script sc;
    sc.click(7, 15); // red
    sc.click(3, 41); // big brush
    sc.click(41, 21);
    sc.click(3, 1);
    sc.click(5, 4); // "Yeni"
    const outcome o = sc.run();
    // The red swatch and big brush were chosen before "Yeni", yet the picture must not show it.
    // The next test covers what becomes of those choices.
    EXPECT_EQ(picture(o.screen), picture(fresh()));
}

TEST(CizimMenu, AfterNewPaintingGoesOnInTheChosenColourAndSize) {
    script sc;
    sc.click(7, 15); // red
    sc.click(3, 41); // big brush
    sc.click(3, 1);
    sc.click(5, 4); // "Yeni"
    sc.click(41, 21);
    const outcome o = sc.run();
    // The big stamp reaches three columns to either side of the mouse, three rows up and one down:
    // from (41, 21) that is columns 38 to 44, rows 18 to 22. Attribute 0x04 also proves the
    // background is black again; under an open menu it would be 0x14.
    for (int y = 18; y <= 22; ++y)
        for (int x = 38; x <= 44; ++x) EXPECT_EQ(o.screen.at(x, y).attr, 0x04) << x << "," << y;
    EXPECT_EQ(o.screen.at(37, 21), fresh().at(37, 21));
    EXPECT_EQ(o.screen.at(1, 2), fresh().at(1, 2)) << "the menu is gone";
}

TEST(CizimMenu, ExitAndTheExitMarkEndTheProgram) {
    struct exit_case {
        std::vector<std::pair<int, int>> clicks;
        // Button polls expected in the pass that handles the last click: 2701 while the menu is
        // closed, 2704 once it is open.
        std::uint64_t last_pass_polls;
    };
    const std::vector<exit_case> cases = {
        {{{78, 1}}, 2701},
        {{{3, 1}, {78, 1}}, 2704},
        {{{3, 1}, {4, 20}}, 2704},
    };
    for (const exit_case& c : cases) {
        script sc;
        for (const auto& [col, row] : c.clicks) sc.click(col, row);
        const outcome o = sc.run();
        EXPECT_TRUE(o.finished);
        EXPECT_EQ(sc.host.mouse_calls(3), sc.passes()) << "no pass after the exit";
        // With two clicks the first one opens the menu and costs a pass of 2704 polls of its own,
        // giving 5408 in all. With one click the exit pass is the only pass.
        const std::uint64_t first_passes = c.clicks.size() == 1 ? 0 : 2704;
        EXPECT_EQ(sc.host.mouse_calls(5), first_passes + c.last_pass_polls)
            << "the exit pass runs to its end";
        EXPECT_EQ(sc.host.mouse_calls(2), 0U);
        // Start-up accounts for both calls of function 0, the presence check and the reset; a
        // reset on the way out would make it three.
        EXPECT_EQ(sc.host.mouse_calls(0), 2U) << "the driver is not reset at the end";
    }
}

TEST(CizimDriver, OnePassPolls2701TimesWithTheMenuClosedAnd2704Open) {
    script idle;
    idle.run();
    // Two position reads but one full pass: the script ends at the second read, before that pass
    // polls any button.
    EXPECT_EQ(idle.host.mouse_calls(3), 2U);
    EXPECT_EQ(idle.host.mouse_calls(5), 2701U);

    // The menu opens at the first poll of pass 1 and the button is let go
    // at the second: the rest of pass 1 and pass 2 poll with the menu open.
    script open;
    open.host.input_after_call(3, 1, console::term::sgr_press(left, 3, 1));
    open.host.input_after_call(5, 2, console::term::sgr_release(left, 3, 1));
    open.run();
    EXPECT_EQ(open.host.mouse_calls(3), 3U);
    EXPECT_EQ(open.host.mouse_calls(5), 2U * 2704);
}

TEST(CizimDriver, TheMouseLayerMakesOneCallEachAndComparesTheWholeButtonWord) {
    console::headless_host h;
    h.input_at(3'600'000, ""); // something still to come: a mouse read may wait, not end the script
    console::session s(h);
    s.model.textmode(64);
    EXPECT_EQ(cizim::fare_yuklumu(), 1);
    cizim::fare_sifirla();
    cizim::fare_goster();
    EXPECT_TRUE(s.mouse.cursor_visible());
    cizim::fare_gizle();
    EXPECT_FALSE(s.mouse.cursor_visible());
    EXPECT_EQ(h.mouse_calls(0), 2U);
    EXPECT_EQ(h.mouse_calls(1), 1U);
    EXPECT_EQ(h.mouse_calls(2), 1U);

    struct word_case {
        std::uint16_t held;
        std::int16_t sol, sag;
    };
    // The functions test for equality, not for a bit: 1 gives left and 2 gives right, but 3, with
    // both bits set, gives neither, and 5 hides the left button too.
    constexpr word_case words[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 0, 0},
                                   {4, 0, 0}, {5, 0, 0}, {6, 0, 0}};
    for (const word_case& w : words) {
        // Every press lasts a pass of the loop: two position reads end the one before.
        s.mouse.call({.ax = 3});
        s.mouse.call({.ax = 3});
        s.mouse.report(console::units_of_cell(10, 10, s.mouse.screen()), w.held);
        EXPECT_EQ(cizim::sol_tusa_basilimi(), w.sol) << w.held;
        EXPECT_EQ(cizim::sag_tusa_basilimi(), w.sag) << w.held;
    }
    // Seven words, each asked about by both functions, with one driver call per question.
    EXPECT_EQ(h.mouse_calls(5), 14U);

    struct move_case {
        std::int16_t x, y, col, row;
    };
    // Positions are divided by 8 rounding down, so 96 to 103 all give column 12 and 104 gives 13.
    // Values off the screen are clamped first: -5 becomes column 0 and 9999 becomes row 49.
    constexpr move_case moves[] = {{0, 0, 0, 0},     {96, 64, 12, 8},    {103, 71, 12, 8}, {100, 67, 12, 8},
                                   {104, 72, 13, 9}, {639, 399, 79, 49}, {-5, 9999, 0, 49}};
    for (const move_case& m : moves) {
        cizim::fare_tasi(m.x, m.y);
        // No case expects -1, so a value that was not written fails the comparison.
        std::int16_t col = -1, row = -1;
        cizim::fare_koordinat(&col, &row);
        EXPECT_EQ(col, m.col) << m.x;
        EXPECT_EQ(row, m.row) << m.y;
    }
    // One read and one move per case. The position reads made directly on s.mouse in the loop
    // above are not part of this count.
    EXPECT_EQ(h.mouse_calls(3), std::size(moves));
    EXPECT_EQ(h.mouse_calls(4), std::size(moves));
}

TEST(CizimDriver, WithoutADriverThePresenceCheckSaysNo) {
    console::headless_host::options opts;
    opts.mouse = false;
    console::headless_host h(opts);
    console::session s(h);
    EXPECT_EQ(cizim::fare_yuklumu(), 0);
}

} // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// The drawing program's start-up: the 80x50 mode, the framed white canvas,
// the title bar, the heading and the side panel with their colours; and the
// quiet end without a mouse.
#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <string_view>

#include "cizim_support.hpp"

namespace {

using namespace cizim_test;

// Runs the drawing program on a scripted headless host and checks the cells, attributes, mouse
// calls and reads it leaves behind. The picture tests take the screen from start_up(), while the
// two mouse tests call console::run themselves and copy session state out through a callback, to
// be checked after the run. The last test skips the script helper, feeds timed pointer reports to
// a host and examines its log of reads. Each test builds its own script or host, so no state
// passes between them. Screen coordinates count from 1, and a panel_row's place in start_panel is
// its screen row minus one.
struct panel_row {
    std::string_view text;    // columns 1 to 13: the panel, the frame, the canvas's first column
    std::string_view colours; // foreground of each shown glyph, '.' where only the background shows
};

// Columns 1 to 13 of rows 1 to 50 after start-up.
// clang-format off
constexpr std::array<panel_row, 50> start_panel = {{
    {"  █ MENÜ     ", "..F.3333....."}, // 1
    {"             ", "............."},
    {"             ", "............."},
    {"             ", "............."},
    {"             ", "............."}, // 5
    {"             ", "............."},
    {"             ", "............."},
    {"           ╔═", "...........AA"},
    {"-RENKLER-  ║█", "FFFFFFFFF..AF"},
    {"           ║█", "...........AF"}, // 10
    {"           ║█", "...........AF"},
    {"           ║█", "...........AF"},
    {" [█] [█]   ║█", ".111.222...AF"},
    {"           ║█", "...........AF"},
    {" [█] [█]   ║█", ".333.444...AF"}, // 15
    {"           ║█", "...........AF"},
    {" [█] [█]   ║█", ".555.666...AF"},
    {"           ║█", "...........AF"},
    {" [█] [█]   ║█", ".777.888...AF"},
    {"           ║█", "...........AF"}, // 20
    {" [█] [█]   ║█", ".999.AAA...AF"},
    {"           ║█", "...........AF"},
    {" [█] [█]   ║█", ".BBB.CCC...AF"},
    {"           ║█", "...........AF"},
    {" [█] [█]   ║█", ".DDD.EEE...AF"}, // 25
    {"           ║█", "...........AF"},
    {" [█->Siyah ║█", ".FFFFFFFFF.AF"},
    {"           ║█", "...........AF"},
    {"           ║█", "...........AF"},
    {" --------- ║█", ".EEEEEEEEE.AF"}, // 30
    {"           ║█", "...........AF"},
    {" [█]-SİL   ║█", ".FFFFFFF...AF"},
    {"           ║█", "...........AF"},
    {" [█]-BÜYÜK ║█", ".FFFFFFFFF.AF"},
    {"     SİL   ║█", ".....FFF...AF"}, // 35
    {"           ║█", "...........AF"},
    {" --------- ║█", ".EEEEEEEEE.AF"},
    {"           ║█", "...........AF"},
    {"Çizim Ayarı║█", "EEEEE.EEEEEAF"},
    {"           ║█", "...........AF"}, // 40
    {" [█]   [█] ║█", ".FFF...FFF.AF"},
    {"           ║█", "...........AF"},
    {"Büyük Küçük║█", "FFFFF.FFFFFAF"},
    {"           ║█", "...........AF"},
    {"           ║█", "...........AF"}, // 45
    {"Çizim Demo ║█", "33333.3333.AF"},
    {"           ║█", "...........AF"},
    {"(c) Takım  ║█", "333.33333..AF"},
    {"           ╚═", "...........AA"},
    {"             ", "............."}, // 50
}};
// clang-format on

outcome start_up() {
    // A fresh script for each call, with nothing added to it, so the screen is what the program
    // draws unprompted.
    script sc;
    return sc.run();
}

TEST(CizimStartUp, ThePanelColumnsShowTheGoldenPicture) {
    const outcome o = start_up();
    for (int y = 1; y <= 50; ++y) {
        // Rows count from 1 and the array from 0: row 8, the frame's top edge, is start_panel[7].
        const panel_row& want = start_panel[static_cast<std::size_t>(y - 1)];
        EXPECT_EQ(text(o.screen, y, 1, 13), want.text) << "row " << y;
        EXPECT_EQ(colours(o.screen, y, 1, 13), want.colours) << "row " << y;
    }
}

TEST(CizimStartUp, TheTitleBarAndTheHeading) {
    const outcome o = start_up();
    // The widths must add up to the whole row: 8 columns, 59 spaces for columns 9 to 67, then 13
    // columns from 68 to 80.
    const std::string title = "  █ MENÜ" + std::string(59, ' ') + "Çıkış->  [X] "; // items at 3, 5, 68 and 77
    EXPECT_EQ(text(o.screen, 1, 1, 80), title);
    // One character per column, split 8 + 59 + 13 like the title, so the two strings can be
    // compared column by column.
    EXPECT_EQ(colours(o.screen, 1, 1, 80), "..F.3333" + std::string(59, '.') + "2222222..FFF.");
    EXPECT_EQ(text(o.screen, 5, 35, 56), "- - - -  ÇİZİM - - - -");
    EXPECT_EQ(colours(o.screen, 5, 35, 56), "A.A.A.A..AAAAA.A.A.A.A");
    // The result is a byte offset, which equals column minus one here because only one-byte spaces
    // come before it: 34 means column 35.
    EXPECT_EQ(text(o.screen, 5, 1, 80).find_first_not_of(' '), 34U);
}

TEST(CizimStartUp, TheFrameHoldsAWhiteCanvasOf67By40Cells) {
    const outcome o = start_up();
    const console::screen& s = o.screen;
    // Compares the raw character code and the whole attribute, so a right glyph in a wrong colour
    // fails too. In 0x0A the low half is foreground 10 and the high half background 0.
    const auto is = [&](int x, int y, std::uint8_t ch, std::uint8_t attr) {
        const console::cell c = s.at(x, y);
        return c.ch == ch && c.attr == attr;
    };
    EXPECT_TRUE(is(12, 8, 201, 0x0A));  // ╔
    EXPECT_TRUE(is(80, 8, 187, 0x0A));  // ╗
    EXPECT_TRUE(is(12, 49, 200, 0x0A)); // ╚
    EXPECT_TRUE(is(80, 49, 188, 0x0A)); // ╝
    // Columns 13 to 79 make the 67 cells of width; the corners at 12 and 80 are checked above.
    for (int x = 13; x <= 79; ++x) {
        EXPECT_TRUE(is(x, 8, 205, 0x0A)) << x;
        EXPECT_TRUE(is(x, 49, 205, 0x0A)) << x;
    }
    for (int y = 9; y <= 48; ++y) {
        EXPECT_TRUE(is(12, y, 186, 0x0A)) << y;
        EXPECT_TRUE(is(80, y, 186, 0x0A)) << y;
        // The white is the foreground of a full block, 219, on a black background. ASSERT stops at
        // the first wrong cell, where EXPECT could report all 67 x 40 = 2,680.
        for (int x = 13; x <= 79; ++x) ASSERT_TRUE(is(x, y, 219, 0x0F)) << x << "," << y;
    }
}

TEST(CizimStartUp, NothingElseShowsAndEveryBackgroundIsBlack) {
    const outcome o = start_up();
    const console::screen& s = o.screen;
    // Marks where glyphs are allowed, not where they must be. The panel's columns are exempt on
    // every row because the golden picture covers them, and the frame's area includes the canvas.
    const auto drawn = [](int x, int y) {
        const bool panel = x <= 11;
        const bool frame = x >= 12 && y >= 8 && y <= 49;
        const bool title = y == 1 && ((x >= 3 && x <= 8) || x >= 68);
        const bool heading = y == 5 && x >= 35 && x <= 56;
        return panel || frame || title || heading;
    };
    for (int y = 1; y <= 50; ++y)
        for (int x = 1; x <= 80; ++x) {
            // Holds on the canvas as well, whose white comes from the foreground.
            EXPECT_EQ(bg(s.at(x, y)), 0) << x << "," << y;
            if (!drawn(x, y)) {
                EXPECT_FALSE(shows_glyph(s.at(x, y))) << x << "," << y;
            }
        }
    // Covers the bottom row in full, including columns 1 to 11, which drawn() exempts.
    EXPECT_EQ(text(s, 50, 1, 80), std::string(80, ' '));
}

TEST(CizimStartUp, TheMouseCursorStandsTopLeftAndTheTextCursorIsHidden) {
    console::headless_host::options opts;
    opts.keep_frames = true;
    script sc(opts);
    // These start with values the checks below reject, so a callback that never ran would fail the
    // test.
    bool visible = false;
    int mx = 0, my = 0, mode = 0;
    bool text_cursor = true;
    const bool finished = console::run(sc.host, cizim::main, [&](console::session& s) {
        visible = s.mouse.cursor_visible();
        mx = s.mouse.cell_x();
        my = s.mouse.cell_y();
        mode = s.model.mode();
        text_cursor = s.model.cursor_visible();
    });
    EXPECT_FALSE(finished); // still drawing when the script ran out
    EXPECT_EQ(mode, 64);
    EXPECT_FALSE(text_cursor);
    EXPECT_TRUE(visible);
    EXPECT_EQ(mx, 1);
    EXPECT_EQ(my, 1);
    // Must stop the test here, since front() on an empty list is undefined.
    ASSERT_FALSE(sc.host.kept_frames().empty());
    // The cleared screen is shown before the terminal is asked about the
    // mouse; the mouse cursor first appears in the top-left cell.
    const auto& frames = sc.host.kept_frames();
    EXPECT_EQ(frames.front().rows, 50);
    EXPECT_FALSE(frames.front().mouse_visible);
    const auto first =
        std::find_if(frames.begin(), frames.end(), [](const auto& f) { return f.mouse_visible; });
    // Guards the dereferences below: with no frame showing the mouse, first is the end iterator.
    ASSERT_NE(first, frames.end());
    EXPECT_EQ(first->mouse_x, 1);
    EXPECT_EQ(first->mouse_y, 1);
    EXPECT_EQ(sc.host.mouse_calls(0), 2U) << "the presence check, then the reset";
    // Services 1, 2 and 4 of the mouse driver show the cursor, hide it and set its position.
    EXPECT_EQ(sc.host.mouse_calls(1), 1U);
    EXPECT_EQ(sc.host.mouse_calls(2), 0U) << "the cursor is never hidden";
    EXPECT_EQ(sc.host.mouse_calls(4), 1U);
}

TEST(CizimStartUp, WithoutAMouseTheProgramEndsOnTheClearedScreen) {
    console::headless_host::options opts;
    opts.mouse = false;
    script sc(opts);
    bool missing = false, text_cursor = true;
    int mode = 0;
    console::screen shown;
    const bool finished = console::run(sc.host, cizim::main, [&](console::session& s) {
        missing = s.mouse_missing;
        text_cursor = s.model.cursor_visible();
        mode = s.model.mode();
        // Copies the whole screen, because the cells are compared only after the run has returned.
        shown = s.model;
    });
    // The program returns by itself here, unlike the run with a mouse, which is still drawing when
    // its script ends.
    EXPECT_TRUE(finished);
    EXPECT_TRUE(missing);
    EXPECT_EQ(mode, 64);
    EXPECT_FALSE(text_cursor);
    for (int y = 1; y <= 50; ++y)
        for (int x = 1; x <= 80; ++x) {
            const console::cell c = shown.at(x, y);
            ASSERT_EQ(c.ch, ' ') << x << "," << y;
            ASSERT_EQ(c.attr, console::normal_attribute) << x << "," << y;
        }
    // One call only: the presence check finds no mouse, so the second reset never comes, nor any
    // of services 1 to 5.
    EXPECT_EQ(sc.host.mouse_calls(0), 1U);
    for (int service = 1; service <= 5; ++service) EXPECT_EQ(sc.host.mouse_calls(service), 0U) << service;
    // No delay was asked for either, so the program ends without a timed pause.
    EXPECT_TRUE(sc.host.delays().empty());
}

} // namespace

namespace {

// At rest, the pointer over the canvas and no button held, the loop's
// position read sleeps until the next report: no read ends without input
// between the pointer's arrival and its next move; the exit mark still ends
// the program after it.
TEST(CizimAtRest, SleepsUntilTheNextReport) {
    console::headless_host::options o;
    o.log_reads = true;
    console::headless_host h(o);
    // Times are in milliseconds. Cell (40, 20) lies inside the canvas, columns 13 to 79 and rows 9
    // to 48.
    h.input_at(1'000, console::term::sgr_move(40, 20));
    h.input_at(6'000, console::term::sgr_move(41, 20));
    // Column 78 of row 1 is the X of the title bar's [X], which spans columns 77 to 79.
    h.input_at(8'000, console::term::sgr_press(left, 78, 1));
    h.input_at(8'100, console::term::sgr_release(left, 78, 1));
    // A false result would mean the script ran out before the press ended the program.
    ASSERT_TRUE(console::run(h, cizim::main));
    std::vector<std::int64_t> empty_ends_ms;
    // Keeps reads that ended with no bytes strictly between 1 s and 8 s; the log is in
    // microseconds, so start-up's own empty reads are left out.
    for (const auto& r : h.reads())
        if (r.bytes == 0 && r.end_us > 1'000'000 && r.end_us < 8'000'000)
            empty_ends_ms.push_back(r.end_us / 1000);
    EXPECT_EQ(empty_ends_ms, std::vector<std::int64_t>{}) << "a wake-up with nothing to read";
    // Asks for a read that brought bytes and ended at exactly that moment: 6'000 ms must match an
    // end_us of 6'000'000, so a late wake-up fails.
    const auto woke_at = [&](std::int64_t ms) {
        return std::any_of(h.reads().begin(), h.reads().end(),
                           [&](const auto& r) { return r.end_us == ms * 1000 && r.bytes > 0; });
    };
    EXPECT_TRUE(woke_at(6'000));
    EXPECT_TRUE(woke_at(8'000));
}

} // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// The screen model's conio effects: wrap, scroll, control codes, colours.
#include <gtest/gtest.h>

#include <string>

#include "console/cp857.hpp"
#include "console/screen.hpp"
#include "testkit/snapshot.hpp"

using console::screen;

namespace {

void write(screen& s, std::string_view text, bool keep = false) {
    for (const char c : text)
        keep ? s.put_keep(static_cast<std::uint8_t>(c)) : s.put(static_cast<std::uint8_t>(c));
}

std::string row(const screen& s, int y) { return testkit::bytes(s, y); }

} // namespace

TEST(Screen, ModesHaveTheirShapesAndStartInTheNormalAttribute) {
    struct mode_case {
        int mode, cols, rows;
    };
    for (const auto [mode, cols, rows] : {mode_case{0, 40, 25}, {3, 80, 25}, {64, 80, 50}}) {
        screen s;
        s.textcolor(14);
        s.textbackground(4);
        s.textmode(mode);
        EXPECT_EQ(s.cols(), cols);
        EXPECT_EQ(s.rows(), rows);
        EXPECT_EQ(s.attribute(), 0x07);
        EXPECT_EQ(s.at(cols, rows), (console::cell{' ', 0x07}));
        EXPECT_EQ(s.cursor_x(), 1);
        EXPECT_EQ(s.cursor_y(), 1);
    }
}

TEST(Screen, TextcolorAndTextbackgroundSetTheirBitsOnly) {
    screen s;
    s.textbackground(1);
    s.textcolor(10);
    EXPECT_EQ(s.attribute(), 0x1A);
    s.textcolor(16); // 16 & 15 is black
    EXPECT_EQ(s.attribute(), 0x10);
    s.textcolor(128 + 12); // blink
    EXPECT_EQ(s.attribute(), 0x9C);
    s.textbackground(12); // only 3 bits of background
    EXPECT_EQ(s.attribute(), 0xCC);
}

TEST(Screen, ClrscrBlanksInTheCurrentAttributeAndHomesTheCursor) {
    screen s;
    s.gotoxy(10, 10);
    write(s, "abc");
    s.textbackground(4);
    s.textcolor(10);
    s.clrscr();
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) ASSERT_EQ(s.at(x, y), (console::cell{' ', 0x4A}));
    EXPECT_EQ(s.cursor_x(), 1);
    EXPECT_EQ(s.cursor_y(), 1);
}

TEST(Screen, GotoxyOutsideTheWindowLeavesTheCursor) {
    screen s;
    s.gotoxy(5, 6);
    for (const auto& [x, y] : {std::pair{5, 79}, {0, 1}, {81, 1}, {1, 26}, {1, 0}, {-3, -3}}) {
        s.gotoxy(x, y);
        EXPECT_EQ(s.cursor_x(), 5) << x << "," << y;
        EXPECT_EQ(s.cursor_y(), 6) << x << "," << y;
    }
    s.textmode(64);
    s.gotoxy(80, 50);
    EXPECT_EQ(s.cursor_y(), 50);
}

TEST(Screen, WritingPastTheLastColumnWrapsToTheNextRow) {
    screen s;
    s.gotoxy(79, 3);
    write(s, "abc");
    EXPECT_EQ(s.at(79, 3).ch, 'a');
    EXPECT_EQ(s.at(80, 3).ch, 'b');
    EXPECT_EQ(s.at(1, 4).ch, 'c');
    EXPECT_EQ(s.cursor_x(), 2);
    EXPECT_EQ(s.cursor_y(), 4);
    // The last cell of a row leaves the cursor at column 1 of the next.
    s.gotoxy(80, 5);
    write(s, "z");
    EXPECT_EQ(s.cursor_x(), 1);
    EXPECT_EQ(s.cursor_y(), 6);
}

TEST(Screen, TheBottomRightCellScrollsTheWholeScreenUp) {
    screen s;
    s.gotoxy(1, 1);
    write(s, "top");
    s.gotoxy(1, 25);
    write(s, "bottom");
    s.textbackground(2);
    s.gotoxy(80, 25);
    write(s, "X");
    EXPECT_EQ(row(s, 1).substr(0, 3), "   "); // the old first row is gone
    EXPECT_EQ(row(s, 24).substr(0, 6), "bottom");
    EXPECT_EQ(s.at(80, 24).ch, 'X');
    EXPECT_EQ(s.at(80, 24).attr, 0x27);
    // The new bottom row is blank in the current attribute.
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(s.at(x, 25), (console::cell{' ', 0x27}));
    EXPECT_EQ(s.cursor_x(), 1);
    EXPECT_EQ(s.cursor_y(), 25);
}

TEST(Screen, ControlCodesActAndTheOthersAreGlyphs) {
    screen s;
    s.gotoxy(10, 5);
    write(s, "ab\bc"); // 8 steps back over b
    EXPECT_EQ(row(s, 5).substr(9, 2), "ac");
    write(s, "\rd"); // 13 returns to column 1
    EXPECT_EQ(s.at(1, 5).ch, 'd');
    write(s, "\ne"); // cprintf's 10 moves down only
    EXPECT_EQ(s.at(2, 6).ch, 'e');
    const auto bells = s.bells();
    write(s, "\x07");
    EXPECT_EQ(s.bells(), bells + 1);
    EXPECT_EQ(s.cursor_x(), 3); // the bell does not move the cursor
    s.gotoxy(1, 8);
    for (std::uint8_t c : {0, 1, 2, 3, 4, 5, 6, 9, 11, 12, 27, 127}) s.put(c);
    const std::uint8_t expected[] = {0, 1, 2, 3, 4, 5, 6, 9, 11, 12, 27, 127};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(s.at(1 + i, 8).ch, expected[i]) << i;
    // Backspace stops at column 1.
    s.gotoxy(1, 9);
    s.put(8);
    EXPECT_EQ(s.cursor_x(), 1);
}

TEST(Screen, PrintfKeepsEachCellsColoursAndEndsLinesAtNewline) {
    screen s;
    s.textbackground(4);
    s.textcolor(10);
    s.gotoxy(3, 2);
    write(s, "RED");
    s.textbackground(1);
    s.textcolor(14);
    s.gotoxy(1, 2);
    write(s, "  \xDB  ", true); // blanks and a block over the coloured cells
    EXPECT_EQ(s.at(3, 2), (console::cell{0xDB, 0x4A}));
    EXPECT_EQ(s.at(4, 2), (console::cell{' ', 0x4A}));
    EXPECT_EQ(s.at(1, 2), (console::cell{' ', 0x07}));
    write(s, "x\ny", true); // "\n" goes to column 1 of the next row
    EXPECT_EQ(s.at(6, 2).ch, 'x');
    EXPECT_EQ(s.at(1, 3).ch, 'y');
    s.gotoxy(1, 25);
    write(s, "\n", true); // and scrolls at the bottom
    EXPECT_EQ(s.at(1, 2).ch, 'y');
}

TEST(Screen, CursorShapeTwoZeroHidesAndTextmodeShowsAgain) {
    screen s;
    EXPECT_TRUE(s.cursor_visible());
    s.set_cursor_shape(2, 0);
    EXPECT_FALSE(s.cursor_visible());
    s.set_cursor_shape(6, 7);
    EXPECT_TRUE(s.cursor_visible());
    s.set_cursor_shape(0x20, 7);
    EXPECT_FALSE(s.cursor_visible());
    s.textmode(3);
    EXPECT_TRUE(s.cursor_visible());
}

TEST(Screen, TheVersionCountsChangesNotWrites) {
    screen s;
    auto v = s.version();
    s.put('a');
    EXPECT_GT(s.version(), v);
    v = s.version();
    s.put_keep('b');
    EXPECT_GT(s.version(), v);
    v = s.version();
    s.clrscr();
    EXPECT_GT(s.version(), v);
    // The same picture drawn again, and cursor moves, change nothing: a
    // polling loop that redraws it counts as idle.
    s.gotoxy(1, 1);
    s.put('a');
    v = s.version();
    for (int i = 0; i < 3; ++i) {
        s.gotoxy(1, 1);
        s.put('a');
        s.clrscr();
        s.put('a');
    }
    EXPECT_EQ(s.version(), v + 6); // each clear and redraw of 'a' is two changes
    v = s.version();
    s.gotoxy(7, 7);
    s.put_keep('a');
    s.gotoxy(7, 7);
    s.put_keep('a');
    EXPECT_EQ(s.version(), v + 1);
}

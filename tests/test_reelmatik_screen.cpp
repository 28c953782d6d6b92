// SPDX-License-Identifier: GPL-2.0-or-later
// The play screen: the frame, the machine, the menu and the status lines as
// the game draws them from a cleared screen, cell by cell.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "reelmatik_testing.hpp"

namespace {

using namespace reelmatik_testing;

// The play screen at start, with 16, 0 and 0 and the menu drawn, as the
// game loop leaves it before the first key.
constexpr std::array<const char*, 25> start_text = {
    "╔════════════════════════════════════════════════╦════════════════════════════╗ ",
    "║                                                ║                            ║ ",
    "║            ███████████████████████             ║                            ║ ",
    "║            █     ☺ ☻ ♥ ♦ ♣ ♠     █             ║ ->      ÇALIŞTIR      <-   ║ ",
    "║            ███████████████████████             ║ ->    Yeniden Başla   <-   ║ ",
    "║            ██     ██     ██     ██             ║ -> Oyun Nasıl Oynanır <-   ║ ",
    "║            ██  -  ██  -  ██  -  ██             ║ ->        YAPIM       <-   ║ ",
    "║            ██     ██     ██     ██             ║ ->        ÇIKIŞ       <-   ║ ",
    "║            ███████████████████████             ║                            ║ ",
    "║            ███████████████████████             ║                            ║ ",
    "║            ███████████████████████             ║                            ║ ",
    "║            ██                   ██             ║                            ║ ",
    "║            ██                   ██             ║                            ║ ",
    "║            ███████████████████████             ╠════════════════════════════╣ ",
    "║            ███████████████████████             ║                            ║ ",
    "║            ███████████L->██    ███             ║                            ║ ",
    "║            ███████████████████████             ║    PARA      :16   TL      ║ ",
    "║            ███████████████████████             ║                            ║ ",
    "║            ███████████████████████             ║    HARCANAN  :0   TL       ║ ",
    "║            ███████████████████████             ║                            ║ ",
    "║                                                ║    KAZANILAN :0   TL       ║ ",
    "║                                                ║                            ║ ",
    "║                                                ║                            ║ ",
    "║                                                ║                            ║ ",
    "╚════════════════════════════════════════════════╩════════════════════════════╝ ",
};

// g light green on blue (clear, frame, status, menu, placeholders),
// c light cyan on blue (the machine, its openings included).
constexpr std::array<const char*, 25> start_colours = {
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg", // 1
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg", // 2
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 3
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 4
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 5
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 6
    "gggggggggggggccccgccccccgccccccgccccgggggggggggggggggggggggggggggggggggggggggggg", // 7
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 8
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 9
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 10
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 11
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 12
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 13
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 14
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 15
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 16
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 17
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 18
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 19
    "gggggggggggggcccccccccccccccccccccccgggggggggggggggggggggggggggggggggggggggggggg", // 20
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg", // 21
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg", // 22
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg", // 23
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg", // 24
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg", // 25
};

// Fixture for the play screen tests. The three amounts are globals of the game that outlive a
// test, so SetUp puts them back before each one and a test changes only the ones it is about. The
// drawing reads them when draw() runs, so a new amount has to be set before the call.
class ReelmatikPlayScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // The amounts written into start_text; changing one here means changing rows 17, 19 or 21
        // of that picture as well.
        reelmatik::para = 16;
        reelmatik::harcanan = 0;
        reelmatik::kazanilan = 0;
    }
    // One pass of the game loop's drawing, on a screen left in other colours.
    console::screen draw() {
        // Each call gets its own host with no keys queued. A test can therefore draw many times in
        // a loop without one picture leaking into the next, and a drawing that stopped to read a
        // key would not finish.
        console::headless_host h;
        console::screen shown;
        const bool finished = console::run(
            h,
            [] {
                // Yellow on magenta, attribute 0x5E, is a pair the play screen doesn't use. A cell
                // the drawing fails to repaint keeps it and shows up in the colour checks, even
                // where its blank would look right as text.
                console::textbackground(5);
                console::textcolor(14);
                console::clrscr();
                reelmatik::ekran();
                reelmatik::makinaciz();
                // The drawing stops here, without the hareket call that the menu tests add, so no
                // item is highlighted and the items stay in 0x1A.
                reelmatik::menu();
            },
            [&](console::session& s) { shown = s.model; });
        // EXPECT and not ASSERT, because ASSERT returns without a value and draw() has to return a
        // screen. After a failure here the test goes on with whatever shown holds.
        EXPECT_TRUE(finished);
        return shown;
    }
};

TEST_F(ReelmatikPlayScreen, AtStartMatchesThePicture) {
    const console::screen s = draw();
    const picture p(s);
    // The size is asserted first because the loop below counts on 25 rows of 80 columns; in
    // another mode each row would only add noise.
    ASSERT_EQ(s.cols(), 80);
    ASSERT_EQ(s.rows(), 25);
    for (int y = 1; y <= 25; ++y) {
        EXPECT_EQ(p.text(y), start_text[static_cast<std::size_t>(y - 1)]) << "row " << y;
        // Text alone can't tell who painted a cell. In row 7 the dash at column 18 has to be g
        // (0x1A) while the blanks on both sides of it are c (0x1B), which only this line checks.
        EXPECT_EQ(p.colours(y), start_colours[static_cast<std::size_t>(y - 1)]) << "row " << y;
    }
}

// Corners and tees are cells where two lines of the frame meet, so the result depends on what is
// written last. An edge drawn over its corner would leave 205, the horizontal line, in place of
// 201 at (1, 1). The codes are those of code page 437, read straight from the screen without the
// conversion to text.
TEST_F(ReelmatikPlayScreen, FrameCellsEndAsTheirJunctions) {
    struct junction {
        int x, y;
        std::uint8_t ch;
    };
    constexpr std::array<junction, 8> cases = {{
        {1, 1, 201},
        {50, 1, 203},
        {79, 1, 187},
        {50, 14, 204},
        {79, 14, 185},
        {1, 25, 200},
        {50, 25, 202},
        {79, 25, 188},
    }};
    const console::screen s = draw();
    for (const junction& j : cases) {
        EXPECT_EQ(s.at(j.x, j.y).ch, j.ch) << "(" << j.x << ", " << j.y << ")";
        EXPECT_EQ(s.at(j.x, j.y).attr, 0x1A) << "(" << j.x << ", " << j.y << ")";
    }
}

TEST_F(ReelmatikPlayScreen, ColumnEightyStaysBlankAndNothingScrolls) {
    const console::screen s = draw();
    // Compares character and attribute together, so a blank left over from the magenta clear fails
    // too.
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(s.at(80, y), (console::cell{' ', 0x1A})) << "row " << y;
    // A write at (80, 25) would have scrolled the top edge away.
    EXPECT_EQ(s.at(1, 1).ch, 201);
    // After a scroll by one line the second row would be on top, with a vertical bar at column 1
    // and a blank here.
    EXPECT_EQ(s.at(2, 1).ch, 205);
}

TEST_F(ReelmatikPlayScreen, StatusLinesStartTheirNumbersAtColumn66) {
    struct line {
        std::int16_t para, harcanan, kazanilan;
        int y;
        const char* text; // columns 55 to 78
    };
    // The label and its colon fill columns 55 to 65, so the number starts at 66, and three blanks
    // and TL follow its last digit. TL thus moves with the length: at 71 for 16, at 74 for 32767,
    // the largest value the type holds, which still ends before the frame at column 79.
    constexpr std::array<line, 7> cases = {{
        {16, 0, 0, 17, "PARA      :16   TL      "},
        {116, 0, 0, 17, "PARA      :116   TL     "}, // columns 55 to 73
        {0, 0, 0, 17, "PARA      :0   TL       "},
        {32767, 0, 0, 17, "PARA      :32767   TL   "},
        {16, 4, 0, 19, "HARCANAN  :4   TL       "},
        {16, 0, 102, 21, "KAZANILAN :102   TL     "},
        {16, 1234, 0, 19, "HARCANAN  :1234   TL    "},
    }};
    // All three amounts are set for each case, so none carries over from the case before.
    for (const line& c : cases) {
        reelmatik::para = c.para;
        reelmatik::harcanan = c.harcanan;
        reelmatik::kazanilan = c.kazanilan;
        const console::screen s = draw();
        const picture p(s);
        EXPECT_EQ(p.text(c.y, 55, 78), c.text);
        EXPECT_EQ(p.text(c.y, 51, 54), "    ");
        EXPECT_TRUE(p.all(c.y, 51, 78, 0x1A));
    }
}

// The same line in absolute columns: digits at 66 to 68, blanks at 69 to 71, TL at 72 and 73, and
// a blank just outside each end.
TEST_F(ReelmatikPlayScreen, ThreeDigitMoneyRunsFromColumn55To73) {
    reelmatik::para = 116;
    const picture p(draw());
    EXPECT_EQ(p.text(17, 55, 73), "PARA      :116   TL");
    EXPECT_EQ(p.text(17, 66, 68), "116");
    EXPECT_EQ(p.at(74, 17).ch, ' ');
    EXPECT_EQ(p.at(54, 17).ch, ' ');
}

TEST_F(ReelmatikPlayScreen, OutOfMoneyNoticeShowsExactlyBelowTwo) {
    struct money {
        std::int16_t para;
        const char* row12;
        const char* row13;
        std::uint8_t attr;
    };
    // 1 and 2 are the two sides of the limit. The notice is 19 cells wide, padding included, and
    // is written in 0x1A over an opening that is otherwise the machine's 0x1B, so the attribute
    // tells a written blank from an untouched one.
    constexpr std::array<money, 4> cases = {{
        {0, "      Makine       ", " 2L 'la Çalışır..  ", 0x1A},
        {1, "      Makine       ", " 2L 'la Çalışır..  ", 0x1A},
        {2, "                   ", "                   ", 0x1B},
        {16, "                   ", "                   ", 0x1B},
    }};
    for (const money& c : cases) {
        reelmatik::para = c.para;
        const picture p(draw());
        EXPECT_EQ(p.text(12, 16, 34), c.row12) << "para " << c.para;
        EXPECT_EQ(p.text(13, 16, 34), c.row13) << "para " << c.para;
        EXPECT_TRUE(p.all(12, 16, 34, c.attr)) << "para " << c.para;
        EXPECT_TRUE(p.all(13, 16, 34, c.attr)) << "para " << c.para;
        // The window's block borders stay the machine's.
        EXPECT_EQ(p.text(12, 14, 15), "██");
        EXPECT_EQ(p.text(13, 35, 36), "██");
    }
}

// Runs without draw() because that also calls menu(), and the colours wanted here are those in
// force just before it. The machine is painted in 0x1B, so 0x1A has to be set again after its last
// cell for the menu items to come out in their normal colours.
TEST_F(ReelmatikPlayScreen, LeavesTheMenuColoursCurrent) {
    console::headless_host h;
    std::uint8_t attr = 0;
    const bool finished = console::run(
        h,
        [] {
            reelmatik::ekran();
            reelmatik::makinaciz();
        },
        [&](console::session& s) { attr = s.model.attribute(); });
    EXPECT_TRUE(finished);
    EXPECT_EQ(attr, 0x1A);
    EXPECT_TRUE(h.waits().empty()); // drawing never waits
}

} // namespace

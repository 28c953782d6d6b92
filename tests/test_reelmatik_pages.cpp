// SPDX-License-Identifier: GPL-2.0-or-later
// The screens around the play screen: the help page, the credits with their
// rising lines and rolling number, and the opening in the 40-column mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "reelmatik_testing.hpp"

namespace {

using namespace reelmatik_testing;

struct page_run {
    console::headless_host h;
    console::screen end;
    bool finished = false;
    explicit page_run(void (*page)(), bool keep_frames = false) : h(options(keep_frames)) {
        h.input_at(600'000, "x");
        finished = console::run(h, page, [&](console::session& s) { end = s.model; });
    }
    static console::headless_host::options options(bool keep_frames) {
        console::headless_host::options o;
        o.keep_frames = keep_frames;
        return o;
    }
};

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Every cell of the screen shows a background of 0 (black).
bool all_on_black(const picture& p) {
    for (const console::cell c : p.cells)
        if ((c.attr & 0x70) != 0) return false;
    return true;
}

/* ---- help ---------------------------------------------------------------- */

constexpr std::array<const char*, 25> help_page = {
    "",
    "",
    "",
    "",
    "",
    "         -- Oyun Nasıl Oynanır? --", // 6
    "",
    "",
    "         Bu oyun,adı 'Slot Game' olarak bilinen bir şans oyunudur.Oyunu", // 9
    "     oynamak ve kuralları çok basittir.Ok tuşları ile çalıştırı seçerek",
    "     makineyi çalıştırın..Makinede 6 değişik şekil bulunmaktadır. Oyuna",
    "     16L  ile  başlarsınız. Eğer  3 aynı  şekil yan  yana durursa  100L",
    "     2 aynı şekil yan yana durursa 4L kazanırsınız.Makine 2L'la çalışır",
    "     ve en az 2L 'niz olduğu sürece oyuna devam edebilirsiniz...", // 14
    "",
    "          İyi Eğlenceler...", // 16
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
};

TEST(ReelmatikHelp, PageRowsAndColumns) {
    page_run r(reelmatik::nasiloynanir);
    ASSERT_TRUE(r.finished);
    const picture p(r.end);
    for (int y = 1; y <= 25; ++y) {
        EXPECT_EQ(p.line(y), help_page[static_cast<std::size_t>(y - 1)]) << "row " << y;
        EXPECT_TRUE(p.all(y, 1, 80, 0x4A)) << "row " << y; // light green on red throughout
    }
    // The body's last text ends the page at row 16; the cursor stays after it.
    EXPECT_EQ(r.end.cursor_x(), 28);
    EXPECT_EQ(r.end.cursor_y(), 16);
    EXPECT_EQ(r.h.delays(), std::vector<int>{});
    ASSERT_EQ(r.h.waits().size(), 1U);
    EXPECT_EQ(r.h.waits()[0].kind, console::wait_kind::getch);
}

// Any key ends the page: a letter of the locale, keys the PC never had,
// and Alt with a key that starts a sequence, which the wait for the rest
// of it (a second at most) ends though nothing more comes.
TEST(ReelmatikHelp, AnyKeyEndsThePageWithinASecond) {
    struct key_case {
        const char* name;
        std::string bytes;
        std::int64_t within_ms;
    };
    const key_case cases[] = {
        {"ş", "ş", 0},
        {"the keypad's 5", "\x1b[E", 0},
        {"F13", "\x1b[25~", 0},
        {"the Menu key", "\x1b[29~", 0},
        {"a character CP857 lacks", "中", 0},
        {"Alt and [", "\x1b[", 1000},
        {"Alt and O", "\x1bO", 1000},
        {"Alt and ]", "\x1b]", 25},
        {"Alt and P", "\x1bP", 25},
        {"Alt and _", "\x1b_", 25},
        {"Esc [ and a letter no key names", "\x1b[x", 0},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        console::headless_host h;
        h.input_at(1'000, c.bytes);
        EXPECT_TRUE(console::run(h, reelmatik::nasiloynanir)) << "the page returned";
        EXPECT_EQ(h.now_ms(), 1'000 + c.within_ms);
    }
}

// The page waits for its key without waking: one read, from the picture to the key.
TEST(ReelmatikHelp, WaitsForTheKeyWithoutWaking) {
    console::headless_host::options o;
    o.log_reads = true;
    console::headless_host h(o);
    h.input_at(7'000, "x");
    ASSERT_TRUE(console::run(h, reelmatik::nasiloynanir));
    ASSERT_EQ(h.reads().size(), 1U);
    EXPECT_EQ(h.reads()[0].at_us, 0);
    EXPECT_EQ(h.reads()[0].end_us, 7'000'000);
    EXPECT_EQ(h.reads()[0].bytes, 1U);
}

/* ---- credits --------------------------------------------------------------- */

struct rising {
    const char* text;
    int width; // in cells
    int column;
    int final_row;
    std::uint8_t attr;
    int erase; // blanks written behind it
};

constexpr std::array<rising, 5> credit_lines = {{
    {"YAPIM", 5, 35, 6, 0x04, 5},
    {"Proje Takımı", 12, 32, 8, 0x02, 12},
    {"e-mail:", 7, 35, 11, 0x04, 7},
    {"reelmatik@example.com", 21, 28, 13, 0x02, 22},
    {"icq:", 4, 36, 16, 0x04, 5},
}};
constexpr std::string_view number = "12345678";

TEST(ReelmatikCredits, FinalPicture) {
    page_run r(reelmatik::yapim);
    ASSERT_TRUE(r.finished);
    const picture p(r.end);
    std::array<std::string, 26> want{};
    for (const rising& l : credit_lines)
        want[static_cast<std::size_t>(l.final_row)] = blanks(l.column - 1) + l.text;
    want[18] = blanks(33) + "12345678";
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(p.line(y), want[static_cast<std::size_t>(y)]) << "row " << y;
    for (const rising& l : credit_lines)
        EXPECT_TRUE(p.all(l.final_row, l.column, l.column + l.width - 1, l.attr)) << l.text;
    EXPECT_TRUE(p.all(18, 34, 41, 0x0A));
    EXPECT_TRUE(all_on_black(p));
}

// The waits: 76 steps of 1 and 100 ms, then per digit 10 frames and d + 1
// frames of 15 ms.
std::vector<int> credits_delays() {
    std::vector<int> d;
    for (const rising& l : credit_lines)
        for (int row = 25; row >= l.final_row; --row) d.insert(d.end(), {1, 100});
    for (const char digit : number) d.insert(d.end(), static_cast<std::size_t>(10 + digit - '0' + 1), 15);
    return d;
}

TEST(ReelmatikCredits, EachLineRisesDrawnAndErasedStepByStep) {
    page_run r(reelmatik::yapim, true);
    ASSERT_TRUE(r.finished);
    const std::vector<int> delays = r.h.delays();
    EXPECT_EQ(delays, credits_delays());
    EXPECT_EQ(std::count(delays.begin(), delays.end(), 100), 76);
    const auto& frames = r.h.kept_frames();
    ASSERT_EQ(frames.size(), delays.size() + 1); // one at every wait, the key's last
    // Frame 2k is seen at a step's 1 ms wait, before the draw; frame 2k + 1
    // at its 100 ms wait, with the line drawn and not yet erased.
    std::size_t k = 0;
    for (const rising& l : credit_lines) {
        SCOPED_TRACE(l.text);
        for (int row = 25; row >= l.final_row; --row, k += 2) {
            const picture before(frames[k]), drawn(frames[k + 1]);
            EXPECT_EQ(drawn.text(row, l.column, l.column + l.width - 1), l.text) << "row " << row;
            EXPECT_TRUE(drawn.all(row, l.column, l.column + l.width - 1, l.attr)) << "row " << row;
            EXPECT_EQ(before.text(row, l.column, l.column + l.width - 1), blanks(l.width)) << "row " << row;
            if (row < 25) { // the step before erased its row, its extra cell included
                EXPECT_EQ(before.text(row + 1, l.column, l.column + l.erase - 1), blanks(l.erase))
                    << "row " << row;
            }
        }
        // Its last step ran on the final row (drawn, then erased); it is
        // drawn there once more and stays.
        EXPECT_EQ(picture(frames[k]).text(l.final_row, l.column, l.column + l.width - 1), l.text);
    }
}

TEST(ReelmatikCredits, NumberRollsInDigitByDigitOverBlueDashes) {
    page_run r(reelmatik::yapim, true);
    ASSERT_TRUE(r.finished);
    const auto& frames = r.h.kept_frames();
    std::size_t k = 2 * 76; // the first frame of the roll
    for (std::size_t pos = 0; pos < number.size(); ++pos) {
        const int x = 34 + static_cast<int>(pos);
        const int digit = number[pos] - '0';
        // Before its turn: the digits to the left, its own dash and the rest in blue.
        const picture start(frames[k]);
        EXPECT_EQ(start.text(18, 34, 41), std::string(number.substr(0, pos)) + std::string(8 - pos, '-'));
        EXPECT_TRUE(start.all(18, 34, x - 1, 0x0A));
        EXPECT_TRUE(start.all(18, x, 41, 0x01));
        // Each frame's write is seen at the next wait: 0 to 9, then 0 to its digit.
        std::vector<char> rolled;
        for (int n = 0; n < 10 + digit + 1; ++n) {
            const console::cell c = picture(frames[++k]).at(x, 18);
            EXPECT_EQ(c.attr, 0x0A);
            rolled.push_back(static_cast<char>(c.ch));
        }
        std::vector<char> want;
        for (int i = 0; i <= 9; ++i) want.push_back(static_cast<char>('0' + i));
        for (int i = 0; i <= digit; ++i) want.push_back(static_cast<char>('0' + i));
        EXPECT_EQ(rolled, want) << "column " << x;
    }
    EXPECT_EQ(k, frames.size() - 1);
}

/* ---- opening --------------------------------------------------------------- */

TEST(ReelmatikOpening, FinalPictureAndWaits) {
    page_run r(reelmatik::giris);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.end.mode(), 0);
    EXPECT_EQ(r.end.cols(), 40);
    EXPECT_FALSE(r.end.cursor_visible());
    const picture p(r.end);
    for (int y = 1; y <= 25; ++y) {
        const std::string want = y == 7 ? blanks(17) + "TAKIM" : y == 9 ? blanks(19) + ";)" : "";
        EXPECT_EQ(p.line(y), want) << "row " << y;
    }
    EXPECT_TRUE(p.all(7, 18, 22, 0x0A)); // light green
    EXPECT_TRUE(p.all(9, 20, 22, 0x0F)); // white, the last blank included
    EXPECT_TRUE(all_on_black(p));        // the start-up background throughout
    const std::vector<int> delays = r.h.delays();
    EXPECT_EQ(delays, opening_delays());
    EXPECT_EQ(std::accumulate(delays.begin(), delays.end(), 0), 6'719);
    EXPECT_EQ(r.h.now_ms(), 6'719); // it waits on nothing else
}

TEST(ReelmatikOpening, TitleFlashesLetterByLetter) {
    page_run r(reelmatik::giris, true);
    ASSERT_TRUE(r.finished);
    const auto& frames = r.h.kept_frames();
    ASSERT_GE(frames.size(), 10U);
    // At each 250 ms wait the step before it is seen: the title in green, then
    // each letter white and green again, left to right.
    const std::array<const char*, 10> flash = {
        nullptr,   "GGGGGGG", "WGGGGGG", "GGGGGGG", "GGWGGGG",
        "GGGGGGG", "GGGGWGG", "GGGGGGG", "GGGGGGW", "GGGGGGG",
    };
    EXPECT_EQ(picture(frames[0]).text(10), blanks(40)); // waiting 1000 ms on a clear screen
    for (std::size_t k = 1; k < flash.size(); ++k) {
        const picture p(frames[k]);
        EXPECT_EQ(p.text(10, 17, 23), "S L O T") << "frame " << k;
        const std::string colours = p.colours(10, 17, 23);
        for (std::size_t c = 0; c < 7; c += 2) EXPECT_EQ(colours[c], flash[k][c]) << "frame " << k;
    }
}

TEST(ReelmatikOpening, NameRisesFromTheBottomAndWipesTheTitle) {
    page_run r(reelmatik::giris, true);
    ASSERT_TRUE(r.finished);
    const auto& frames = r.h.kept_frames();
    // Step j draws at row 25 - j: seen at its 100 ms wait, frame 10 + 2j.
    for (int j = 0; j < 19; ++j) {
        const int row = 25 - j;
        const picture drawn(frames[static_cast<std::size_t>(10 + 2 * j)]);
        EXPECT_EQ(drawn.text(row, 18, 22), "TAKIM") << "row " << row;
        EXPECT_TRUE(drawn.all(row, 18, 22, 0x0A)) << "row " << row;
        if (row > 10) { // no scroll, no wipe yet
            EXPECT_EQ(drawn.text(10, 17, 23), "S L O T") << "row " << row;
        }
        // Seen at the next step's wait: erased one cell wider on each side.
        const picture next(frames[static_cast<std::size_t>(11 + 2 * j)]);
        if (row > 7) {
            EXPECT_EQ(next.text(row, 17, 23), blanks(7)) << "row " << row;
        }
    }
    // The last step ran on row 7; the name is drawn there once more and stays
    // while the face is drawn.
    EXPECT_EQ(picture(frames[11 + 2 * 18]).text(7, 17, 23), " TAKIM ");
    // On the bottom row the name ends at column 22 and its erase at 23.
    const picture bottom(frames[10]);
    EXPECT_EQ(bottom.text(25), blanks(17) + "TAKIM" + blanks(18));
    // Passing row 10 the erase takes the title's cells with it.
    EXPECT_EQ(picture(frames[10 + 2 * 15]).text(10, 17, 23), "STAKIMT");
    EXPECT_EQ(picture(frames[11 + 2 * 15]).text(10), blanks(40));
}

TEST(ReelmatikOpening, ReadsNoKeys) {
    console::headless_host h;
    h.input_at(500, "a");
    h.input_at(3'000, "\x1b[B");
    static int first = 0;
    ASSERT_TRUE(console::run(h, [] {
        reelmatik::giris();
        first = console::getch();
    }));
    EXPECT_EQ(first, 'a'); // still waiting after the sequence
    EXPECT_EQ(h.kbhit_calls(), 0U);
    EXPECT_EQ(h.waits().back().kind, console::wait_kind::getch);
    EXPECT_EQ(h.delays(), opening_delays());
}

} // namespace

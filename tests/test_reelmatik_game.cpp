// SPDX-License-Identifier: GPL-2.0-or-later
// The whole game from its process entry: the opening, then the menu driven
// by keys at virtual times, spins seeded from the clock, the refused spin,
// start again, the help and credits pages, and the goodbye.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "reelmatik_testing.hpp"

namespace {

using namespace reelmatik_testing;
namespace term = console::term;

const std::string up{term::up}, down{term::down}, enter{term::enter};

// The opening takes 6,719 ms; the menu waits from then on.
constexpr std::int64_t menu_ready_ms = 6'719;

// A clock start (low 16 bits; the rest as seconds_with_seed) such that a spin
// started in second `at` of the run ends with `wanted`, for every pair given.
std::uint16_t clock_for(std::initializer_list<std::pair<int, outcome>> spins) {
    for (std::uint32_t s = 0; s <= 0xFFFF; ++s) {
        bool all = true;
        for (const auto& [at, wanted] : spins)
            all = all &&
                  outcome_of(draw(static_cast<std::uint16_t>(s + static_cast<std::uint32_t>(at)))) == wanted;
        if (all) return static_cast<std::uint16_t>(s);
    }
    ADD_FAILURE() << "no clock draws those outcomes";
    return 0;
}

// The symbols of a spin started in second `at` with the clock set by `clock`.
triple drawn(std::uint16_t clock, int at) { return draw(static_cast<std::uint16_t>(clock + at)); }

struct game {
    console::headless_host h;
    console::screen end;
    bool finished = false;

    game(std::uint16_t clock, std::initializer_list<std::pair<std::int64_t, std::string>> keys,
         bool keep_frames = false)
        : h(options(clock, keep_frames)) {
        for (const auto& [ms, bytes] : keys) h.input_at(ms, bytes);
        finished = console::run(h, reelmatik::main, [&](console::session& s) { end = s.model; });
    }
    static console::headless_host::options options(std::uint16_t clock, bool keep_frames) {
        console::headless_host::options o;
        o.wall_start = seconds_with_seed(clock);
        o.keep_frames = keep_frames;
        return o;
    }
    // The delays after the opening's.
    std::vector<int> later_delays() const {
        const std::vector<int> all = h.delays();
        const std::size_t opening = opening_delays().size();
        if (all.size() < opening) {
            ADD_FAILURE() << "the opening did not run to its end";
            return {};
        }
        EXPECT_EQ(std::vector<int>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(opening)),
                  opening_delays());
        return {all.begin() + static_cast<std::ptrdiff_t>(opening), all.end()};
    }
    // How many codes were read with getch, the menu's included (an arrow
    // key is two).
    std::size_t getch_calls() const {
        std::size_t n = 0;
        for (const auto& w : h.waits()) n += w.kind == console::wait_kind::getch;
        return n;
    }
};

std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The three status lines, columns 55 to 78.
void expect_sums(const picture& p, int para, int harcanan, int kazanilan) {
    const auto line = [](const char* label, int v) {
        std::string t = std::string(label) + std::to_string(v) + "   TL";
        return t + std::string(24 - t.size(), ' ');
    };
    EXPECT_EQ(p.text(17, 55, 78), line("PARA      :", para));
    EXPECT_EQ(p.text(19, 55, 78), line("HARCANAN  :", harcanan));
    EXPECT_EQ(p.text(21, 55, 78), line("KAZANILAN :", kazanilan));
}

bool menu_has_highlight(const picture& p) {
    for (int y = 4; y <= 8; ++y)
        for (int x = 52; x <= 75; ++x)
            if (p.at(x, y).attr == 0x4A) return true;
    return false;
}

class ReelmatikGame : public ::testing::Test {
protected:
    void SetUp() override {
        reelmatik::para = 16;
        reelmatik::harcanan = 0;
        reelmatik::kazanilan = 0;
    }
};

TEST_F(ReelmatikGame, StartsOnThePlayScreenInEightyColumnsWithTheCursorHidden) {
    game g(0, {});
    EXPECT_FALSE(g.finished); // still waiting in the menu
    EXPECT_EQ(g.end.mode(), 3);
    EXPECT_EQ(g.end.cols(), 80);
    EXPECT_FALSE(g.end.cursor_visible());
    const picture p(g.end);
    expect_sums(p, 16, 0, 0);
    EXPECT_FALSE(menu_has_highlight(p));
    EXPECT_EQ(g.later_delays(), std::vector<int>{});
    EXPECT_EQ(g.h.now_ms(), menu_ready_ms);
}

TEST_F(ReelmatikGame, EnterBeforeAnyArrowOnlyRedraws) {
    game idle(0, {});
    game g(0, {{7'000, enter}});
    EXPECT_FALSE(g.finished);
    EXPECT_EQ(g.later_delays(), std::vector<int>{});
    EXPECT_EQ(g.getch_calls(), 1U);                           // the Enter, read in the menu
    EXPECT_EQ(g.h.frames_shown(), idle.h.frames_shown() + 1); // the play screen once more
    const picture p(g.end);
    expect_sums(p, 16, 0, 0);
    EXPECT_FALSE(menu_has_highlight(p));
}

TEST_F(ReelmatikGame, DownEnterSpinsAndTheNextEnterSpinsAgain) {
    const std::uint16_t clock = clock_for({{7, outcome::pair}, {25, outcome::loss}});
    game g(clock, {{7'000, down}, {7'100, enter}, {24'000, "x"}, {25'000, enter}, {40'000, "x"}});
    EXPECT_FALSE(g.finished);
    EXPECT_EQ(g.later_delays(), joined({spin_delays(drawn(clock, 7)), spin_delays(drawn(clock, 25))}));
    EXPECT_EQ(reelmatik::para, 16); // 16 + 2 for the pair, then - 2
    EXPECT_EQ(reelmatik::harcanan, 4);
    EXPECT_EQ(reelmatik::kazanilan, 2);
    // Redrawn after the key: new sums, "-" in the reels, no outcome left.
    const picture p(g.end);
    expect_sums(p, 16, 4, 2);
    EXPECT_EQ(p.text(7, 14, 36), "██  -  ██  -  ██  -  ██");
    EXPECT_EQ(p.text(12, 16, 34), std::string(19, ' '));
    EXPECT_EQ(p.text(16, 25, 33), "L->██    ");
}

TEST_F(ReelmatikGame, SpinsWithExactlyTwoThenIsRefusedAtZero) {
    reelmatik::para = 2;
    const std::uint16_t clock = clock_for({{7, outcome::loss}});
    game g(clock, {{7'000, down}, {7'100, enter}, {20'000, "x"}, {21'000, enter}, {22'000, enter}});
    EXPECT_FALSE(g.finished);
    EXPECT_EQ(g.later_delays(), spin_delays(drawn(clock, 7))); // one spin only
    EXPECT_EQ(reelmatik::para, 0);
    EXPECT_EQ(reelmatik::harcanan, 2);
    EXPECT_EQ(reelmatik::kazanilan, 0);
    const picture p(g.end);
    expect_sums(p, 0, 2, 0);
    EXPECT_EQ(p.text(12, 16, 34), "      Makine       ");
    EXPECT_EQ(p.text(13, 16, 34), " 2L 'la Çalışır..  ");
}

TEST_F(ReelmatikGame, RefusedSpinChangesNothing) {
    reelmatik::para = 1;
    reelmatik::harcanan = 15;
    game g(0, {{7'000, down}, {7'100, enter}, {8'000, enter}});
    EXPECT_FALSE(g.finished);
    EXPECT_EQ(g.later_delays(), std::vector<int>{});
    EXPECT_EQ(g.getch_calls(), 2U + 1U + 1U); // Down, Enter, Enter: no spin's key
    const picture p(g.end);
    expect_sums(p, 1, 15, 0);
    EXPECT_EQ(p.text(7, 14, 36), "██  -  ██  -  ██  -  ██");
    EXPECT_EQ(p.text(12, 16, 34), "      Makine       ");
}

TEST_F(ReelmatikGame, AnArrowThatEndsTheSpinLeavesItsSecondCodeToTheMenu) {
    const std::uint16_t clock = clock_for({{7, outcome::loss}, {21, outcome::loss}});
    {
        // Up ends the spin's wait with its 0; the menu takes its 72 as an
        // ordinary key: the kept item is highlighted and stays chosen.
        game g(clock, {{7'000, down}, {7'100, enter}, {20'000, up}});
        EXPECT_FALSE(g.finished);
        EXPECT_EQ(g.later_delays(), spin_delays(drawn(clock, 7)));
        const picture p(g.end);
        EXPECT_TRUE(p.all(4, 52, 75, 0x4A));
        for (int y = 5; y <= 8; ++y) EXPECT_TRUE(p.all(y, 52, 75, 0x1A)) << "row " << y;
    }
    SetUp();
    {
        // So Enter spins again, where an Up taken as an arrow would have
        // moved the choice to the exit.
        game g(clock, {{7'000, down}, {7'100, enter}, {20'000, up}, {21'000, enter}, {40'000, "x"}});
        EXPECT_FALSE(g.finished);
        EXPECT_EQ(g.later_delays(), joined({spin_delays(drawn(clock, 7)), spin_delays(drawn(clock, 21))}));
        EXPECT_EQ(reelmatik::para, 12);
        EXPECT_EQ(reelmatik::harcanan, 4);
    }
}

TEST_F(ReelmatikGame, StartAgainResetsTheSumsAndKeepsTheChoice) {
    const std::uint16_t clock = clock_for({{7, outcome::loss}});
    game g(clock,
           {{7'000, down}, {7'100, enter}, {20'000, "x"}, {21'000, down}, {21'100, enter}, {22'000, enter}});
    EXPECT_FALSE(g.finished);
    // The second Enter repeats the start again, not a spin.
    EXPECT_EQ(g.later_delays(), spin_delays(drawn(clock, 7)));
    EXPECT_EQ(reelmatik::para, 16);
    EXPECT_EQ(reelmatik::harcanan, 0);
    EXPECT_EQ(reelmatik::kazanilan, 0);
    const picture p(g.end);
    expect_sums(p, 16, 0, 0);
    EXPECT_FALSE(menu_has_highlight(p));
}

TEST_F(ReelmatikGame, ExitShowsItsNoticeForOneSecondAndEnds) {
    game g(0, {{7'000, up}, {7'100, enter}});
    ASSERT_TRUE(g.finished);
    EXPECT_EQ(g.later_delays(), std::vector<int>{1000});
    EXPECT_EQ(g.h.waits().back().kind, console::wait_kind::delay); // the notice's second is the last wait
    EXPECT_EQ(g.h.now_ms(), 8'100);
    // The last picture stays: the play screen, the notice in row 10, the
    // exit item highlighted, the cursor hidden.
    const picture p(g.end);
    EXPECT_EQ(p.text(10, 51, 78), "       Byeeeeeeee...        ");
    EXPECT_TRUE(p.all(10, 51, 78, 0x1A));
    EXPECT_TRUE(p.all(8, 52, 75, 0x4A));
    expect_sums(p, 16, 0, 0);
    EXPECT_FALSE(g.end.cursor_visible());
}

// The first frame shown with `notice` at (57, 10), and the one after it.
std::pair<picture, picture> notice_and_next(const game& g, const std::string& notice) {
    const auto& frames = g.h.kept_frames();
    for (std::size_t k = 0; k + 1 < frames.size(); ++k)
        if (picture(frames[k]).text(10, 57, 78).starts_with(notice))
            return {picture(frames[k]), picture(frames[k + 1])};
    ADD_FAILURE() << "never shown: " << notice;
    return {picture(frames.front()), picture(frames.front())};
}

TEST_F(ReelmatikGame, HelpAndCreditsAfterTheirNoticesReturnToTheSameSums) {
    reelmatik::para = 40;
    reelmatik::harcanan = 6;
    reelmatik::kazanilan = 2;
    game g(0,
           {{7'000, down},
            {7'100, down},
            {7'200, down},
            {7'300, enter},
            {9'000, "x"}, // help
            {10'000, down},
            {10'100, enter},
            {30'000, "x"}}, // credits
           true);
    EXPECT_FALSE(g.finished);
    const std::vector<int> later = g.later_delays();
    ASSERT_GE(later.size(), 2U);
    EXPECT_EQ(later[0], 1000); // the help's notice, then the page's key
    EXPECT_EQ(later[1], 1000); // the credits' notice, then the rise
    // Each notice stands on the play screen in its colours; the page follows.
    const auto [help_notice, help] = notice_and_next(g, "Oyun Nasıl Oynanır");
    EXPECT_TRUE(help_notice.all(10, 51, 78, 0x1A));
    expect_sums(help_notice, 40, 6, 2);
    EXPECT_EQ(help.line(6), "         -- Oyun Nasıl Oynanır? --");
    const auto [credits_notice, credits] = notice_and_next(g, "OYUNUN YAPIMCISI");
    EXPECT_TRUE(credits_notice.all(10, 51, 78, 0x1A));
    EXPECT_TRUE(credits.all(1, 1, 80, 0x02));                    // the credits' black clear
    EXPECT_EQ(g.getch_calls(), 3 * 2U + 1U + 1U + 2U + 1U + 1U); // Down x3, Enter, x, Down, Enter, x
    const picture p(g.end);
    expect_sums(p, 40, 6, 2);
    EXPECT_EQ(p.text(10, 51, 78), std::string(28, ' ')); // the notices are gone
}

TEST_F(ReelmatikGame, AnArrowThatEndsTheHelpLeavesItsSecondCodeToTheMenu) {
    game g(0, {{7'000, up},
               {7'100, up},
               {7'200, up},
               {7'300, enter},
               {9'000, down},
               {9'500, enter},
               {12'000, "x"}});
    EXPECT_FALSE(g.finished);
    // Up three times from none: 4, 3, 2. Down ends the page; its 80 does not
    // move the choice, so Enter shows the help once more.
    EXPECT_EQ(g.later_delays(), (std::vector<int>{1000, 1000}));
    // Up x3 and Enter; the page reads the 0, the menu the 80; Enter, x.
    EXPECT_EQ(g.getch_calls(), 3 * 2U + 1U + 1U + 1U + 1U + 1U);
}

} // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// One spin on the play screen: the symbols the clock's seed draws, the three
// reels turning one after another with their waits, the outcome texts and
// payout, and what the spin does to the three sums.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "reelmatik_testing.hpp"

namespace {

using namespace reelmatik_testing;

struct sums {
    std::int16_t para, harcanan, kazanilan;
    friend bool operator==(const sums&, const sums&) = default;
};

sums current() { return {reelmatik::para, reelmatik::harcanan, reelmatik::kazanilan}; }

void set(sums s) {
    reelmatik::para = s.para;
    reelmatik::harcanan = s.harcanan;
    reelmatik::kazanilan = s.kazanilan;
}

void play_screen_then_spin() {
    reelmatik::ekran();
    reelmatik::makinaciz();
    reelmatik::menu();
    reelmatik::sayibul();
}

struct spin_run {
    console::headless_host h;
    console::screen end;
    bool finished = false;
    explicit spin_run(std::uint16_t seed) : h(options(seed)) {
        h.input_at(60'000, "x"); // long after the reels stop
        finished = console::run(h, play_screen_then_spin, [&](console::session& s) { end = s.model; });
    }
    static console::headless_host::options options(std::uint16_t seed) {
        console::headless_host::options o;
        o.wall_start = seconds_with_seed(seed);
        o.keep_frames = true;
        return o;
    }
};

constexpr std::array<int, 3> reel_columns = {18, 25, 32};

// One reel's frames: two fast cycles of 0 to 6, then 0 up to its symbol.
struct reel_frame {
    int delay;
    int code;
};
std::vector<reel_frame> reel_frames(int symbol) {
    std::vector<reel_frame> f;
    for (int code = 0; code <= 6; ++code) f.push_back({30, code});
    for (int code = 0; code <= 6; ++code) f.push_back({100, code});
    for (int code = 0; code <= symbol; ++code) f.push_back({250, code});
    return f;
}

struct spin_case {
    triple symbols;
    sums before;
    const char* row12;
    const char* row13;
    const char* payout;
    sums after;
};

constexpr const char* win12 = " ! ! Tebrikler ! ! ";
constexpr const char* win13 = "     KAZANDINIZ    ";
constexpr const char* again12 = "    T e k r a r    ";
constexpr const char* again13 = "      DENEYİN      ";

const spin_case cases[] = {
    {{3, 3, 3}, {16, 0, 0}, win12, win13, "100L", {116, 0, 100}},
    {{2, 2, 5}, {16, 0, 0}, again12, again13, "  2L", {18, 2, 2}}, // pair at reels 1 and 2
    {{5, 2, 2}, {16, 0, 0}, again12, again13, "  2L", {18, 2, 2}}, // pair at reels 2 and 3
    {{4, 1, 4}, {16, 0, 0}, again12, again13, " 0 L", {14, 2, 0}}, // reels 1 and 3 only
    {{1, 2, 3}, {16, 0, 0}, again12, again13, " 0 L", {14, 2, 0}}, // all different
    {{6, 6, 6}, {30, 8, 22}, win12, win13, "100L", {130, 8, 122}},
    {{1, 1, 6}, {2, 0, 0}, again12, again13, "  2L", {4, 2, 2}}, // the last stake back, and more
    {{6, 5, 4}, {2, 0, 0}, again12, again13, " 0 L", {0, 2, 0}}, // the last stake gone
    // The sums stop at 32767 rather than wrap into the negative.
    {{3, 3, 3}, {32700, 0, 32690}, win12, win13, "100L", {32767, 0, 32767}},
    {{4, 4, 2}, {32767, 32767, 32767}, again12, again13, "  2L", {32767, 32767, 32767}},
    {{1, 5, 1}, {32767, 32766, 0}, again12, again13, " 0 L", {32765, 32767, 0}},
};

std::string name(const spin_case& c) {
    return std::to_string(c.symbols[0]) + std::to_string(c.symbols[1]) + std::to_string(c.symbols[2]) +
           " with " + std::to_string(c.before.para);
}

TEST(ReelmatikSpin, OutcomeTextsPayoutAndSums) {
    for (const spin_case& c : cases) {
        SCOPED_TRACE(name(c));
        const auto seed = seed_for(c.symbols);
        ASSERT_TRUE(seed.has_value());
        set(c.before);
        spin_run r(*seed);
        ASSERT_TRUE(r.finished);
        const picture p(r.end);
        for (int i = 0; i < 3; ++i) {
            const int x = reel_columns[static_cast<std::size_t>(i)];
            EXPECT_EQ(
                p.at(x, 7),
                (console::cell{static_cast<std::uint8_t>(c.symbols[static_cast<std::size_t>(i)]), 0x1A}));
        }
        EXPECT_EQ(p.text(12, 16, 34), c.row12);
        EXPECT_EQ(p.text(13, 16, 34), c.row13);
        EXPECT_EQ(p.text(16, 25, 33), std::string("L->██") + c.payout);
        EXPECT_TRUE(p.all(12, 16, 34, 0x1A));
        EXPECT_TRUE(p.all(13, 16, 34, 0x1A));
        EXPECT_TRUE(p.all(16, 30, 33, 0x1A));
        EXPECT_EQ(p.colours(16, 25, 29), "ccccc"); // the label stays the machine's
        EXPECT_EQ(current(), c.after);
        // The panel still shows the money from before the spin, written over itself.
        const std::string money = "PARA      :" + std::to_string(c.before.para) + "   TL";
        EXPECT_EQ(p.text(17, 55, 54 + static_cast<int>(money.size())), money);
        EXPECT_TRUE(p.all(17, 55, 78, 0x1A));
    }
}

TEST(ReelmatikSpin, ReelsTurnOneAfterAnotherWithTheirWaits) {
    for (const triple symbols : {triple{1, 6, 3}, triple{6, 1, 1}, triple{2, 2, 2}}) {
        SCOPED_TRACE(std::to_string(symbols[0]) + std::to_string(symbols[1]) + std::to_string(symbols[2]));
        set({16, 0, 0});
        spin_run r(*seed_for(symbols));
        ASSERT_TRUE(r.finished);
        // Expected: every frame of reel 1, then reel 2, then reel 3.
        struct step {
            int reel, delay, code;
        };
        std::vector<step> expected;
        for (int reel = 0; reel < 3; ++reel)
            for (const reel_frame f : reel_frames(symbols[static_cast<std::size_t>(reel)]))
                expected.push_back({reel, f.delay, f.code});
        const std::vector<int> delays = r.h.delays();
        ASSERT_EQ(delays.size(), expected.size());
        // Each frame waits and then writes; the wait's picture shows the
        // write before it, so frame k's write is seen at wait k + 1 (the last
        // at the key wait).
        const auto& frames = r.h.kept_frames();
        ASSERT_EQ(frames.size(), expected.size() + 1);
        EXPECT_EQ(picture(frames[0]).at(18, 7).ch, '-');
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const step& e = expected[k];
            EXPECT_EQ(delays[k], e.delay) << "frame " << k;
            const picture seen(frames[k + 1]);
            for (int reel = 0; reel < 3; ++reel) {
                const int x = reel_columns[static_cast<std::size_t>(reel)];
                const int want = reel < e.reel    ? symbols[static_cast<std::size_t>(reel)]
                                 : reel == e.reel ? e.code
                                                  : '-';
                EXPECT_EQ(seen.at(x, 7), (console::cell{static_cast<std::uint8_t>(want), 0x1A}))
                    << "frame " << k << " reel " << reel + 1;
            }
        }
        // The fast cycles take 910 ms a reel, the stopping runs 250 ms a frame.
        int total = 0;
        for (int d : delays) total += d;
        EXPECT_EQ(total, 3 * 910 + 250 * (symbols[0] + symbols[1] + symbols[2] + 3));
        // Then one key, whose code is not looked at.
        ASSERT_FALSE(r.h.waits().empty());
        EXPECT_EQ(r.h.waits().back().kind, console::wait_kind::getch);
        std::size_t keys = 0;
        for (const auto& w : r.h.waits()) keys += w.kind == console::wait_kind::getch;
        EXPECT_EQ(keys, 1U);
    }
}

TEST(ReelmatikSpin, WaitsForAKeyAfterTheResult) {
    set({16, 0, 0});
    console::headless_host h(spin_run::options(*seed_for({1, 2, 3})));
    EXPECT_FALSE(console::run(h, play_screen_then_spin)); // no key comes
    EXPECT_EQ(current(), (sums{14, 2, 0}));               // the money changed before the wait
}

TEST(ReelmatikSpin, SeedIsTheClocksLowSixteenBits) {
    // The same low 16 bits give the same symbols, whatever the high bits.
    for (const std::int64_t high : {std::int64_t{0}, std::int64_t{1} << 16, std::int64_t{26'000} << 16}) {
        set({16, 0, 0});
        console::headless_host::options o;
        o.wall_start = high + *seed_for({5, 5, 5});
        console::headless_host h(o);
        h.input_at(60'000, "x");
        console::screen end;
        ASSERT_TRUE(console::run(h, play_screen_then_spin, [&](console::session& s) { end = s.model; }));
        EXPECT_EQ(picture(end).text(7, 14, 36), "██  ♣  ██  ♣  ██  ♣  ██");
        EXPECT_EQ(current(), (sums{116, 0, 100}));
    }
}

} // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// The menu's key loop: Up and Down move the highlight with wrap-around,
// every key read repaints, Enter returns with the item under the highlight.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "reelmatik_testing.hpp"

namespace {

using namespace reelmatik_testing;
namespace term = console::term;

constexpr std::array<const char*, 5> items = {
    "->      ÇALIŞTIR      <-", "->    Yeniden Başla   <-", "-> Oyun Nasıl Oynanır <-",
    "->        YAPIM       <-", "->        ÇIKIŞ       <-",
};

// The item shown in the highlight, -1 for none; fails the test when an item
// is shown in anything but the normal or the highlight colours, or when two
// are highlighted.
int highlighted(const picture& p) {
    int found = -1;
    for (int i = 0; i < 5; ++i) {
        const int y = 4 + i;
        EXPECT_EQ(p.text(y, 52, 75), items[static_cast<std::size_t>(i)]) << "item " << i;
        if (p.all(y, 52, 75, 0x4A)) {
            EXPECT_EQ(found, -1) << "two items highlighted";
            found = i;
        } else {
            EXPECT_TRUE(p.all(y, 52, 75, 0x1A)) << "item " << i << " in mixed colours";
        }
    }
    return found;
}

std::int16_t selection = -1;

void menu_wait() {
    reelmatik::ekran();
    reelmatik::makinaciz();
    reelmatik::menu();
    reelmatik::hareket(&selection);
}

struct menu_case {
    const char* what;
    std::int16_t start;
    std::vector<std::string> keys; // one key every 100 ms
    std::int16_t chosen;
    int shown; // the highlighted item on return, -1 none
};

const std::string up{term::up}, down{term::down}, left{term::left}, right{term::right}, enter{term::enter},
    f1 = "\x1bOP";

std::string times(int n, const std::string& key) {
    std::string out;
    for (int i = 0; i < n; ++i) out += key;
    return out;
}

const menu_case cases[] = {
    {"Enter first, nothing chosen", -1, {enter}, -1, -1},
    {"Enter first, a kept choice", 2, {enter}, 2, 2},
    {"Down Down Up from none", -1, {down, down, up, enter}, 0, 0},
    {"Up from none", -1, {up, enter}, 4, 4},
    {"Down from none", -1, {down, enter}, 0, 0},
    {"Up wraps from the top", 0, {up, enter}, 4, 4},
    {"Down wraps from the bottom", 4, {down, enter}, 0, 0},
    {"Down Down past the last", 3, {down, down, enter}, 0, 0},
    {"Up Up Up past the first", 1, {up, up, up, enter}, 3, 3},
    {"keys that move nothing show the kept item", 3, {left, right, f1, "a", enter}, 3, 3},
    {"keys that move nothing draw nothing without a choice", -1, {"a", left, enter}, -1, -1},
    {"keys faster than they are handled", 1, {down + down + down + up + enter}, 3, 3},
    {"a burst of 101 arrows in one read, more than the key queue holds", 0, {times(101, down) + enter}, 1, 1},
};

TEST(ReelmatikMenu, KeysMoveTheHighlightAndEnterReturns) {
    for (const menu_case& c : cases) {
        SCOPED_TRACE(c.what);
        selection = c.start;
        console::headless_host h;
        for (std::size_t k = 0; k < c.keys.size(); ++k)
            h.input_at(100 * static_cast<std::int64_t>(k + 1), c.keys[k]);
        console::screen end;
        ASSERT_TRUE(console::run(h, menu_wait, [&](console::session& s) { end = s.model; }));
        EXPECT_EQ(selection, c.chosen);
        EXPECT_EQ(highlighted(picture(end)), c.shown);
        // Every key read sets the highlight's colours, Enter included.
        EXPECT_EQ(end.attribute(), 0x4A);
        EXPECT_TRUE(h.delays().empty()); // the loop polls; it never sleeps
    }
}

TEST(ReelmatikMenu, WaitsForEnter) {
    selection = 1;
    console::headless_host h;
    h.input_at(100, up);
    h.input_at(200, "x");
    console::screen end;
    EXPECT_FALSE(console::run(h, menu_wait, [&](console::session& s) { end = s.model; }));
    EXPECT_EQ(selection, 0);
    EXPECT_EQ(highlighted(picture(end)), 0);
}

TEST(ReelmatikMenu, NoHighlightUntilTheFirstKeyThenOnePerKey) {
    selection = -1;
    console::headless_host::options o;
    o.keep_frames = true;
    console::headless_host h(o);
    h.input_at(1'000, down);
    h.input_at(2'000, down);
    h.input_at(3'000, up);
    h.input_at(4'000, enter);
    ASSERT_TRUE(console::run(h, menu_wait));
    // One picture as the wait starts, then one after each key.
    std::vector<int> shown;
    for (const auto& f : h.kept_frames()) shown.push_back(highlighted(picture(f)));
    EXPECT_EQ(shown, (std::vector<int>{-1, 0, 1, 0, 0}));
}

// While no key comes, the menu's loop polls once with its short wait, and
// then sleeps until the key: it does not wake at all. Enter, typed in the
// middle of that sleep, is taken as it comes.
TEST(ReelmatikMenu, WaitingForAKeySleepsUntilTheKey) {
    selection = 1;
    console::headless_host::options o;
    o.log_reads = true;
    console::headless_host h(o);
    h.input_at(5'050, enter);
    ASSERT_TRUE(console::run(h, menu_wait));
    EXPECT_EQ(h.now_ms(), 5'050);
    ASSERT_EQ(h.reads().size(), 2U);
    EXPECT_EQ(h.reads()[0].timeout_us, 10'000);
    EXPECT_GE(h.reads()[1].timeout_us, 3'600'000'000) << "a sleep until input, not a poll";
    EXPECT_EQ(h.reads()[1].end_us, 5'050'000);
    EXPECT_EQ(h.reads()[1].bytes, 1U);
}

} // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// How far behind the terminal is taken to be: the output queue, and the
// device attributes question after a large frame, with its time limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/terminal/pacing.hpp"

namespace {

using console::pacing;

constexpr std::int64_t ms = 1000;

// The question follows the frame that brings the bytes since the last
// answer to 512, once the terminal has answered the round of questions
// from far enough away that a link lies between; never where it may not be
// asked, nor where it answered at once; one at a time.
TEST(Pacing, TheQuestionFollowsALargeFrameOrARunOfSmallOnes) {
    constexpr std::int64_t far = pacing::far_round_trip_us, never = -2;
    struct row {
        const char* name;
        bool may_ask;
        std::int64_t round_trip_us; // never: the round's attributes never came
        std::vector<std::size_t> frames;
        std::vector<bool> asked; // after each frame
    };
    const row table[] = {
        {"one large frame", true, far, {2'545}, {true}},
        {"small frames up to 512 bytes", true, far, {200, 200, 111, 1}, {false, false, false, true}},
        {"one at a time", true, far, {600, 600, 600}, {true, false, false}},
        {"a terminal that never answered", true, never, {2'545, 2'545}, {false, false}},
        {"a terminal on this machine answers at once", true, far - 1, {2'545, 2'545}, {false, false}},
        {"a round trip not known", true, -1, {2'545}, {false}},
        {"a multiplexer, which answers for the terminal", false, far, {2'545}, {false}},
    };
    for (const row& r : table) {
        SCOPED_TRACE(r.name);
        pacing p(r.may_ask);
        if (r.round_trip_us != never) p.terminal_answered(r.round_trip_us);
        std::vector<bool> asked;
        for (const std::size_t n : r.frames) asked.push_back(p.wrote(n, 0));
        EXPECT_EQ(asked, r.asked);
    }
}

// While the question is out the terminal is behind; its answer catches it
// up, and the bytes written after the question count towards the next one.
TEST(Pacing, BehindUntilTheAnswerComes) {
    pacing p(true);
    p.terminal_answered(pacing::far_round_trip_us);
    EXPECT_FALSE(p.behind(0, 0));
    EXPECT_FALSE(p.answered()) << "no question out: the answer is not the pacing's";
    ASSERT_TRUE(p.wrote(2'545, 0));
    EXPECT_TRUE(p.owed());
    EXPECT_TRUE(p.behind(0, 10 * ms));
    EXPECT_TRUE(p.behind(0, 2'000 * ms)) << "a slow link takes seconds for a large frame";
    EXPECT_EQ(p.look_again_us(0, 10 * ms),
              pacing::answer_base_us + 2'545 * pacing::answer_per_byte_us - 10 * ms);
    EXPECT_FALSE(p.wrote(400, 20 * ms)) << "written while the question was out";
    EXPECT_TRUE(p.answered());
    EXPECT_FALSE(p.owed());
    EXPECT_FALSE(p.behind(0, 2'100 * ms));
    EXPECT_EQ(p.look_again_us(0, 2'100 * ms), -1) << "nothing but input tells";
    EXPECT_TRUE(p.wrote(112, 2'100 * ms)) << "the 400 bytes after the question and these make 512";
}

// The output queue decides alone where it holds anything, and is looked at
// again every 2 ms while a frame waits.
TEST(Pacing, TheOutputQueue) {
    pacing p(false);
    EXPECT_TRUE(p.behind(1, 0));
    EXPECT_EQ(p.look_again_us(1, 0), pacing::queue_look_us);
    EXPECT_FALSE(p.behind(0, 0));
}

// A question unanswered in its time (a second and 2 ms a byte before it,
// at most half a minute) is given up: the terminal is taken as caught up,
// and it is not asked again.
TEST(Pacing, AnUnansweredQuestionIsGivenUp) {
    struct row {
        std::size_t bytes;
        std::int64_t ends_ms;
    };
    for (const row r : {row{600, 2'200}, row{2'545, 6'090}, row{100'000, 30'000}}) {
        SCOPED_TRACE(r.bytes);
        pacing p(true);
        p.terminal_answered(pacing::far_round_trip_us);
        ASSERT_TRUE(p.wrote(r.bytes, 0));
        EXPECT_TRUE(p.behind(0, r.ends_ms * ms - 1));
        EXPECT_FALSE(p.behind(0, r.ends_ms * ms));
        EXPECT_FALSE(p.wrote(2'545, r.ends_ms * ms));
        EXPECT_FALSE(p.owed());
        EXPECT_FALSE(p.answered()) << "the late answer is nobody's";
        EXPECT_FALSE(p.wrote(2'545, r.ends_ms * ms + 1));
    }
}

} // namespace

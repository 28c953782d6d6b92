// SPDX-License-Identifier: GPL-2.0-or-later
// Resizes while the drawing program works: mid-stroke, while the pop-up menu
// builds, shrunk below 80x50 and grown back. Two runs take the same mouse
// actions side by side, one with the resizes and one without; what the
// resized one shows must be what the other shows, cell for cell, and its
// clicks must land on the same cells. (The game's resizes, during its
// opening, a spin and the credits, are in the game's end-to-end test.)
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e_checks.hpp"
#include "e2e_program.hpp"

using namespace e2e;

namespace {

constexpr int left_button = 1;

run_options drawing_terminal() {
    run_options o;
    o.rows = 50;
    o.colorterm = "truecolor";
    return o;
}

bool started_up(const program& p) {
    return seen_glyph(p.screen.at(79, 48)) == U'█' && p.screen.at(1, 46).ch == U'Ç';
}

pc_look at(const program& p, int x, int y) { return look(p.screen, x, y, 80, depth::truecolor); }

// Painted black under the mouse cursor: light grey on light grey.
bool painted_under_mouse(const program& p, int x, int y) {
    const pc_look l = at(p, x, y);
    return solid(l, 7);
}

bool menu_open(const program& p) {
    const pc_look l = at(p, 4, 20);
    return l.ch == U'Ç' && l.fg == 10 && l.bg == 1 && at(p, 2, 21).bg == 1;
}

// The cells of the PC screen where the two runs differ.
int cells_unlike(const program& a, const program& b) {
    int differ = 0;
    for (int y = 1; y <= 50; ++y)
        for (int x = 1; x <= 80; ++x) {
            const shown_cell p = a.screen.at(x, y), q = b.screen.at(x, y);
            // A blank shows its background alone.
            if (p.ch != q.ch || (p.ch != U' ' && p.fg != q.fg) || p.bg != q.bg) ++differ;
        }
    return differ;
}

bool blank_beyond(const program& p) {
    for (int y = 1; y <= p.screen.rows(); ++y)
        for (int x = 1; x <= p.screen.cols(); ++x) {
            if (x <= 80 && y <= 50) continue;
            const shown_cell c = p.screen.at(x, y);
            if (c.ch != U' ' || !c.bg_default) return false;
        }
    return true;
}

class Resized : public ::testing::Test {
protected:
    program a{cizim_binary, drawing_terminal()}; // resized
    program b{cizim_binary, drawing_terminal()}; // left alone

    void SetUp() override {
        ASSERT_TRUE(a.wait_until([&] { return started_up(a); }));
        ASSERT_TRUE(b.wait_until([&] { return started_up(b); }));
    }
    void both(const std::function<void(program&)>& act) {
        act(a);
        act(b);
    }
    bool both_until(const std::function<bool(const program&)>& done, int timeout_ms = 3000) {
        return a.wait_until([&] { return done(a); }, timeout_ms) &&
               b.wait_until([&] { return done(b); }, timeout_ms);
    }
    void settle() { a.pump(80); }
    // Both runs let go of the button and move above the canvas, out of the
    // picture's way; true once both show the mouse cursor there.
    bool release_off_the_canvas() {
        both([](program& p) {
            p.mouse_button(left_button, false);
            p.mouse_move(40, 3);
        });
        const bool there = both_until([](const program& p) { return at(p, 40, 3).bg == 7; });
        settle();
        return there;
    }
};

} // namespace

// A larger terminal in the middle of a stroke: the picture drawn whole at
// the top left, the stroke goes on where the mouse is.
TEST_F(Resized, MidStrokeTheStrokeGoesOnWhereTheMouseIs) {
    both([](program& p) {
        p.mouse_move(30, 20);
        p.mouse_button(left_button, true);
    });
    ASSERT_TRUE(both_until([](const program& p) { return painted_under_mouse(p, 30, 20); }));
    const std::size_t mark = a.mark();
    a.resize(90, 55);
    ASSERT_TRUE(a.wait_for_bytes("\x1b[2J", mark, 2000));
    settle();
    EXPECT_EQ(cells_unlike(a, b), 0);
    EXPECT_TRUE(blank_beyond(a));
    for (const auto& [x, y] : {std::pair{31, 20}, {32, 21}, {33, 22}}) {
        both([x = x, y = y](program& p) { p.mouse_move(x, y); });
        ASSERT_TRUE(both_until([x = x, y = y](const program& p) { return painted_under_mouse(p, x, y); }))
            << x << "," << y;
    }
    ASSERT_TRUE(release_off_the_canvas());
    EXPECT_EQ(cells_unlike(a, b), 0);
    for (const auto& [x, y] : {std::pair{30, 20}, {31, 20}, {32, 21}, {33, 22}}) {
        const pc_look l = at(a, x, y);
        EXPECT_TRUE(l.ch == U'█' && l.fg == 0) << x << "," << y;
    }
    EXPECT_TRUE(blank_beyond(a));
}

// Four resizes during a held drag of thirty cells, a move every 6 ms, while
// the terminal reads nothing of the resized run (as one busy redrawing):
// its output backs up behind the whole redraws, and the moves that come
// meanwhile reach the program together. Every cell of the drag is painted
// all the same, as in the run left alone.
TEST_F(Resized, ResizesDuringADragLeaveEveryCellOfItPainted) {
    both([](program& p) {
        p.mouse_move(20, 25);
        p.mouse_button(left_button, true);
    });
    ASSERT_TRUE(both_until([](const program& p) { return painted_under_mouse(p, 20, 25); }));
    const auto resize_unread = [&](int cols, int rows) {
        a.screen.resize(cols, rows);
        a.pty->resize(cols, rows);
    };
    for (int x = 21; x <= 49; ++x) {
        both([x](program& p) { p.mouse_move(x, 25); });
        if (x % 6 == 0 && x <= 42) resize_unread(x % 12 == 0 ? 90 : 80, x % 12 == 0 ? 55 : 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(6));
    }
    ASSERT_TRUE(both_until([](const program& p) { return painted_under_mouse(p, 49, 25); }));
    ASSERT_TRUE(release_off_the_canvas());
    for (const program* p : {&a, &b}) {
        int painted = 0;
        for (int x = 20; x <= 49; ++x) {
            const pc_look l = at(*p, x, 25);
            painted += l.ch == U'█' && l.fg == 0 ? 1 : 0;
        }
        EXPECT_EQ(painted, 30) << (p == &a ? "resized" : "left alone");
    }
    EXPECT_EQ(cells_unlike(a, b), 0);
    EXPECT_TRUE(blank_beyond(a));
}

// Shrunk below 80x50 while the pop-up menu builds: the notice of the size
// needed; grown back: the picture whole, the menu finished as in the run
// left alone, and its Cancel item answers at its own cells.
TEST_F(Resized, ShrunkWhileTheMenuBuildsThenGrownBack) {
    both([](program& p) {
        p.mouse_move(3, 1);
        p.mouse_button(left_button, true);
    });
    ASSERT_TRUE(both_until([](const program& p) { return at(p, 1, 2).ch == U'╔'; }));
    both([](program& p) { p.mouse_button(left_button, false); });
    a.resize(70, 40);
    ASSERT_TRUE(a.wait_until(
        [&] {
            return a.screen.text(1, 20, 70).find("terminal too small: 80x50 needed") != std::string::npos;
        },
        2000))
        << readable(a.written());
    // The menu builds on meanwhile; a resize of the same small size keeps the notice.
    a.signal(SIGWINCH);
    a.pump(100);
    EXPECT_NE(a.screen.text(1, 20, 70).find("terminal too small: 80x50 needed"), std::string::npos);
    const std::size_t mark = a.mark();
    a.resize(80, 50);
    ASSERT_TRUE(a.wait_for_bytes("\x1b[2J", mark, 2000));
    ASSERT_TRUE(both_until(menu_open));
    settle();
    EXPECT_EQ(cells_unlike(a, b), 0);
    // With the menu open, a resize that keeps the size: drawn whole again.
    const auto open = a.screen.snapshot();
    const std::size_t again = a.mark();
    a.signal(SIGWINCH);
    expect_redrawn_whole(a, again, open);

    // Cancel, at (4..8, 12), answers where it is drawn.
    both([](program& p) {
        p.mouse_move(6, 12);
        p.mouse_button(left_button, true);
    });
    ASSERT_TRUE(both_until([](const program& p) { return at(p, 1, 9).ch == U'-' && at(p, 1, 9).bg == 0; }));
    ASSERT_TRUE(release_off_the_canvas());
    EXPECT_EQ(cells_unlike(a, b), 0);
    EXPECT_EQ(at(a, 3, 13).fg, 1) << "swatch 1 back";
}

// Shrunk while idle, then grown back: the notice, then the same picture.
TEST_F(Resized, ShrunkWhileIdleThenGrownBack) {
    const auto picture = a.screen.snapshot();
    a.resize(80, 49);
    ASSERT_TRUE(a.wait_until(
        [&] {
            return a.screen.text(1, 25, 80).find("terminal too small: 80x50 needed") != std::string::npos;
        },
        2000));
    EXPECT_FALSE(a.screen.cursor_visible());
    const std::size_t mark = a.mark();
    a.resize(80, 50);
    expect_redrawn_whole(a, mark, picture);
    // A click on the exit mark still ends it.
    a.mouse_move(78, 1);
    a.mouse_button(left_button, true);
    const int status = a.wait_exit(3000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A burst of resizes of every kind, larger, smaller than the mode and back,
// while the button is held on the canvas: no crash, and once the size
// settles and the button is pressed again the picture is the one of the run
// left alone.
TEST_F(Resized, ABurstOfResizesWhilePainting) {
    both([](program& p) {
        p.mouse_move(45, 25);
        p.mouse_button(left_button, true);
    });
    ASSERT_TRUE(both_until([](const program& p) { return painted_under_mouse(p, 45, 25); }));
    const std::pair<int, int> sizes[] = {{100, 60}, {70, 40},  {80, 50}, {81, 50},
                                         {80, 49},  {120, 70}, {40, 20}};
    for (int round = 0; round < 4; ++round)
        for (const auto& [cols, rows] : sizes) {
            a.resize(cols, rows);
            a.pump(5);
        }
    // Still too small (40x20): the notice hides the picture, so the stroke
    // ends there and the move behind it paints nothing; once the terminal
    // is large enough again, a new press paints.
    both([](program& p) { p.mouse_move(46, 26); });
    ASSERT_TRUE(b.wait_until([&] { return painted_under_mouse(b, 46, 26); }));
    a.pump(100);
    EXPECT_NE(a.screen.text(1, 10, 40).find("80x50"), std::string::npos) << "the notice";
    const std::size_t mark = a.mark();
    a.resize(80, 50);
    ASSERT_TRUE(a.wait_for_bytes("\x1b[2J", mark, 2000));
    a.pump(300);
    EXPECT_FALSE(painted_under_mouse(a, 46, 26)) << "nothing painted behind the notice";
    a.mouse_button(left_button, false);
    a.mouse_button(left_button, true);
    ASSERT_TRUE(a.wait_until([&] { return painted_under_mouse(a, 46, 26); }));
    ASSERT_TRUE(release_off_the_canvas());
    EXPECT_EQ(cells_unlike(a, b), 0);
    EXPECT_EQ(at(a, 45, 25).fg, 0);
    EXPECT_EQ(at(a, 46, 26).fg, 0);
}

// While the notice stands in the picture's place nothing acts on the
// picture the user cannot see: at 79x50 a click on the exit mark, at 70x40
// a stroke on the canvas and a click on the menu mark. Grown back, the
// picture is the one from before, and the exit mark ends the program.
TEST(BehindTheNotice, ClicksActOnNothing) {
    program p{cizim_binary, drawing_terminal()};
    ASSERT_TRUE(p.wait_until([&] { return started_up(p); }));
    const auto picture = p.screen.snapshot();
    const auto notice_shown = [&](int row, int cols) {
        return p.wait_until(
            [&] { return p.screen.text(1, row, cols).find("80x50 needed") != std::string::npos; }, 2000);
    };
    p.resize(79, 50);
    ASSERT_TRUE(notice_shown(25, 79));
    p.mouse_move(78, 1);
    p.mouse_button(left_button, true);
    p.mouse_button(left_button, false);
    p.resize(70, 40);
    ASSERT_TRUE(notice_shown(20, 70));
    p.mouse_move(30, 20);
    p.mouse_button(left_button, true);
    p.mouse_move(31, 20);
    p.mouse_move(32, 20);
    p.mouse_button(left_button, false);
    p.mouse_move(3, 1);
    p.mouse_button(left_button, true);
    p.mouse_button(left_button, false);
    p.pump(1000); // read while the notice shows, with a margin for a loaded machine
    EXPECT_EQ(p.wait_exit(200), -1) << "still running";
    const std::size_t mark = p.mark();
    p.mouse_move(60, 3); // out of the picture's way
    p.resize(80, 50);
    expect_redrawn_whole(p, mark, picture);
    p.pump(1000); // a menu opened behind the notice would build up meanwhile
    EXPECT_NE(at(p, 1, 2).ch, U'╔') << "no menu";
    for (int x = 30; x <= 32; ++x) EXPECT_EQ(at(p, x, 20).fg, 15) << x << ": the canvas white";
    p.mouse_move(78, 1);
    p.mouse_button(left_button, true);
    const int status = p.wait_exit(3000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

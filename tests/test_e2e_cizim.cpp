// SPDX-License-Identifier: GPL-2.0-or-later
// The drawing program end to end: the real binary in a pseudo-terminal, its
// output read through a terminal emulator, the mouse reported by that
// emulator in the modes the program asked for. What is asserted is what a
// user sees on the emulated screen.
#include <gtest/gtest.h>

#include <string>

#include "e2e_checks.hpp"
#include "e2e_program.hpp"

using namespace e2e;

namespace {

constexpr int left_button = 1;

// The start-up picture where it says most: the title bar, the heading, the
// frame's corners, the canvas, every swatch in its own colour, the panel.
constexpr expected_cell start_up[] = {
    {3, 1, U'█', 15, 0},   {5, 1, U'M', 3, 0},    {8, 1, U'Ü', 3, 0},    {68, 1, U'Ç', 2, 0},
    {74, 1, U'>', 2, 0},   {77, 1, U'[', 15, 0},  {78, 1, U'X', 15, 0},  {79, 1, U']', 15, 0},
    {35, 5, U'-', 10, 0},  {44, 5, U'Ç', 10, 0},  {45, 5, U'İ', 10, 0},  {1, 9, U'-', 15, 0},
    {2, 9, U'R', 15, 0},   {12, 8, U'╔', 10, 0},  {13, 8, U'═', 10, 0},  {80, 8, U'╗', 10, 0},
    {12, 30, U'║', 10, 0}, {80, 30, U'║', 10, 0}, {12, 49, U'╚', 10, 0}, {80, 49, U'╝', 10, 0},
    {13, 9, U'█', 15, 0},  {79, 48, U'█', 15, 0}, {46, 30, U'█', 15, 0}, {3, 13, U'█', 1, 0},
    {7, 13, U'█', 2, 0},   {3, 15, U'█', 3, 0},   {7, 15, U'█', 4, 0},   {3, 17, U'█', 5, 0},
    {7, 17, U'█', 6, 0},   {3, 19, U'█', 7, 0},   {7, 19, U'█', 8, 0},   {3, 21, U'█', 9, 0},
    {7, 21, U'█', 10, 0},  {3, 23, U'█', 11, 0},  {7, 23, U'█', 12, 0},  {3, 25, U'█', 13, 0},
    {7, 25, U'█', 14, 0},  {3, 27, U'█', 15, 0},  {5, 27, U'>', 15, 0},  {2, 30, U'-', 14, 0},
    {3, 32, U'█', 15, 0},  {5, 32, U'-', 15, 0},  {7, 34, U'Ü', 15, 0},  {1, 39, U'Ç', 14, 0},
    {3, 41, U'█', 15, 0},  {9, 41, U'█', 15, 0},  {1, 43, U'B', 15, 0},  {1, 46, U'Ç', 3, 0},
};

pc_look at(const program& p, int x, int y, depth d) { return look(p.screen, x, y, 80, d); }

bool shows(const program& p, int x, int y, char32_t ch, int fg, int bg, depth d) {
    const pc_look l = at(p, x, y, d);
    return l.ch == ch && (ch == U' ' || l.fg == fg) && (l.bg == bg || l.bg_hidden);
}

void expect_start_up(const program& p, depth d) {
    expect_cells(p.screen, start_up, d);
    EXPECT_EQ(pc_text(p.screen, 1, 50, 80), std::string(80, ' '));
    EXPECT_EQ(pc_text(p.screen, 9, 1, 59), std::string(59, ' '));
    // The mouse cursor over (1, 1), a light grey on black blank: black on light grey.
    EXPECT_EQ(at(p, 1, 1, d).bg, 7); // its black foreground does not show on a blank
    EXPECT_FALSE(p.screen.cursor_visible());
}

// A repeat of the glyph before, CSI n b, among the bytes.
bool has_repeat(const std::string& bytes) {
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
        std::size_t j = at + 2;
        while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9') ++j;
        if (j > at + 2 && j < bytes.size() && bytes[j] == 'b') return true;
    }
    return false;
}

bool started_up(const program& p) {
    return seen_glyph(p.screen.at(79, 48)) == U'█' && p.screen.at(1, 46).ch == U'Ç';
}

// A drawing session in a truecolour terminal of the program's size.
class Drawing : public ::testing::Test {
protected:
    static constexpr depth d = depth::truecolor;
    program p{cizim_binary, [] {
                  run_options o;
                  o.rows = 50;
                  o.colorterm = "truecolor";
                  return o;
              }()};

    void SetUp() override {
        ASSERT_TRUE(p.started());
        ASSERT_TRUE(p.wait_until([&] { return started_up(p); })) << readable(p.written());
    }
    // The mouse moved to a blank cell outside every target, so that the
    // cells looked at show their own colours.
    void park() {
        p.mouse_move(40, 3);
        ASSERT_TRUE(p.wait_until([&] { return at(p, 40, 3, d).bg == 7; }))
            << "mouse cursor not at the parking cell";
    }
    // Left button held at (x, y) until `done` shows, then let go.
    bool hold_until(int x, int y, const std::function<bool()>& done, int timeout_ms = 3000) {
        p.mouse_move(x, y);
        p.mouse_button(left_button, true);
        const bool ok = p.wait_until(done, timeout_ms);
        p.mouse_button(left_button, false);
        return ok;
    }
    // A click whose effect does not show: held for a few passes of the loop.
    void click_unseen(int x, int y) {
        p.mouse_move(x, y);
        p.mouse_button(left_button, true);
        p.pump(300);
        p.mouse_button(left_button, false);
        p.pump(50);
    }
    bool menu_open() const { return shows(p, 4, 20, U'Ç', 10, 1, d) && shows(p, 2, 21, U' ', 10, 1, d); }
    void open_menu() {
        // Held until the box starts to build, let go while it builds.
        ASSERT_TRUE(hold_until(3, 1, [&] { return at(p, 1, 2, d).ch == U'╔'; }));
        ASSERT_TRUE(p.wait_until([&] { return menu_open(); }, 3000));
        p.pump(100);
    }
};

} // namespace

// The start-up screen in each colour depth, from the terminal's type and
// COLORTERM: the same PC colours through 24-bit values, the 256-colour cube
// and the 16 ANSI colours, and once with runs of one glyph sent as repeats.
// All run at once.
TEST(CizimEndToEnd, StartUpScreenInEveryColourDepth) {
    struct run {
        const char* term;
        const char* colorterm;
        depth d;
        const char* vte_version; // names an emulator that repeats glyphs (libvterm does too)
    };
    const run runs[] = {
        {"xterm-256color", "truecolor", depth::truecolor, nullptr},
        {"xterm-256color", nullptr, depth::palette256, nullptr},
        {"xterm", nullptr, depth::ansi16, nullptr},
        {"xterm-256color", "truecolor", depth::truecolor, "7600"},
    };
    std::vector<std::unique_ptr<program>> ps;
    for (const run& r : runs) {
        run_options o;
        o.rows = 50;
        o.term = r.term;
        if (r.colorterm != nullptr) o.colorterm = r.colorterm;
        if (r.vte_version != nullptr) {
            o.extra_env.emplace_back("VTE_VERSION", r.vte_version);
            o.secondary_answer = "\x1b[>65;7600;1c"; // and answers as VTE does
        }
        ps.push_back(std::make_unique<program>(cizim_binary, o));
    }
    for (std::size_t i = 0; i < ps.size(); ++i) {
        SCOPED_TRACE(std::string(runs[i].term) + " " + (runs[i].colorterm ? runs[i].colorterm : "") +
                     (runs[i].vte_version ? " repeating" : ""));
        ASSERT_TRUE(ps[i]->wait_until([&] { return started_up(*ps[i]); })) << readable(ps[i]->written());
        ps[i]->pump(50);
        expect_start_up(*ps[i], runs[i].d);
        if (runs[i].vte_version != nullptr) {
            EXPECT_TRUE(has_repeat(ps[i]->written())) << "no glyph sent as a repeat";
        }
        // The emulator was asked for any-event motion with SGR reports.
        EXPECT_EQ(ps[i]->screen.mouse_mode(), VTERM_PROP_MOUSE_MOVE);
        EXPECT_NE(ps[i]->written().find("\x1b[?1006h"), std::string::npos);
    }
}

// A stroke made of an SGR press, motion with the button held and a release:
// each cell the mouse stood on is painted black (the start colour), the
// cells beside the path stay white canvas.
TEST_F(Drawing, AStrokePaintsTheCellsTheMouseHeldTheButtonOn) {
    p.mouse_move(20, 15);
    p.mouse_button(left_button, true);
    EXPECT_EQ(p.last_input(), "\x1b[<0;20;15M");
    // Painted black under the mouse cursor shows as light grey on light grey.
    const auto painted_under_mouse = [&](int x, int y) {
        return [&, x, y] { return solid(at(p, x, y, d), 7); };
    };
    ASSERT_TRUE(p.wait_until(painted_under_mouse(20, 15)));
    const std::pair<int, int> path[] = {{21, 15}, {22, 15}, {22, 16}, {22, 17}};
    for (const auto& [x, y] : path) {
        p.mouse_move(x, y);
        EXPECT_EQ(p.last_input(), "\x1b[<32;" + std::to_string(x) + ";" + std::to_string(y) + "M");
        ASSERT_TRUE(p.wait_until(painted_under_mouse(x, y))) << x << "," << y;
    }
    p.mouse_button(left_button, false);
    EXPECT_EQ(p.last_input(), "\x1b[<0;22;17m");
    park();
    // Moving with the button up paints nothing.
    p.mouse_move(30, 20);
    p.pump(100);
    park();
    for (const auto& [x, y] : {std::pair{20, 15}, {21, 15}, {22, 15}, {22, 16}, {22, 17}})
        EXPECT_TRUE(shows(p, x, y, U'█', 0, 0, d)) << x << "," << y;
    for (const auto& [x, y] : {std::pair{19, 15}, {23, 15}, {21, 16}, {22, 18}, {30, 20}})
        EXPECT_TRUE(shows(p, x, y, U'█', 15, 0, d)) << x << "," << y;
}

// A drag that the terminal writes in one piece (the press, 29 moves with
// the button held and the release): every cell of it is painted.
TEST_F(Drawing, ADragWrittenInOnePiecePaintsEveryCellOfIt) {
    std::string drag = "\x1b[<0;20;25M";
    for (int x = 21; x <= 49; ++x) drag += "\x1b[<32;" + std::to_string(x) + ";25M";
    drag += "\x1b[<0;49;25m";
    p.type_raw(drag);
    ASSERT_TRUE(p.wait_until([&] { return solid(at(p, 49, 25, d), 7); })) << "the last cell";
    park();
    int painted = 0;
    for (int x = 20; x <= 49; ++x) painted += shows(p, x, 25, U'█', 0, 0, d) ? 1 : 0;
    EXPECT_EQ(painted, 30);
    EXPECT_TRUE(shows(p, 19, 25, U'█', 15, 0, d));
    EXPECT_TRUE(shows(p, 50, 25, U'█', 15, 0, d));
}

// A press on the cell where the pointer already rests, with the drag after
// it in the same write: the first cell is painted too, and so is every
// cell after it.
TEST_F(Drawing, APressWhereThePointerRestsPaintsItsCellBeforeTheDrag) {
    p.mouse_move(14, 27);
    // The mouse cursor over the white canvas: dark grey.
    ASSERT_TRUE(p.wait_until([&] { return at(p, 14, 27, d).bg == 8; })) << "the mouse cursor there";
    std::string drag = "\x1b[<0;14;27M";
    for (int x = 15; x <= 73; ++x) drag += "\x1b[<32;" + std::to_string(x) + ";27M";
    drag += "\x1b[<0;73;27m";
    p.type_raw(drag);
    ASSERT_TRUE(p.wait_until([&] { return solid(at(p, 73, 27, d), 7); })) << "the last cell";
    park();
    int painted = 0;
    for (int x = 14; x <= 73; ++x) painted += shows(p, x, 27, U'█', 0, 0, d) ? 1 : 0;
    EXPECT_EQ(painted, 60);
    EXPECT_TRUE(shows(p, 14, 27, U'█', 0, 0, d)) << "the cell of the press";
}

// Sixty-four clicks written in one piece, each on a cell of its own: every
// one has its pass and paints its cell.
TEST_F(Drawing, EveryClickOfABurstOf64Paints) {
    std::string burst;
    for (int i = 0; i < 64; ++i) {
        const std::string at = std::to_string(13 + i) + ";" + std::to_string(30 + i % 2);
        burst += "\x1b[<0;";
        burst += at;
        burst += "M\x1b[<0;";
        burst += at;
        burst += "m";
    }
    p.type_raw(burst);
    ASSERT_TRUE(p.wait_until([&] { return solid(at(p, 76, 31, d), 7); })) << "the last click";
    park();
    int painted = 0;
    for (int i = 0; i < 64; ++i) painted += shows(p, 13 + i, 30 + i % 2, U'█', 0, 0, d) ? 1 : 0;
    EXPECT_EQ(painted, 64);
}

// A legacy report cut after its button byte, then, after a pause, a click
// in SGR: the Esc cannot be a coordinate, so the cut report is dropped there
// and the click paints where it was made.
TEST_F(Drawing, ACutLegacyReportLeavesTheNextClickWhole) {
    p.type_raw("\x1b[M ");
    p.pump(300);
    p.type_raw("\x1b[<0;40;20M\x1b[<0;40;20m");
    ASSERT_TRUE(p.wait_until([&] { return solid(at(p, 40, 20, d), 7); })) << readable(p.written());
    park();
    EXPECT_TRUE(shows(p, 40, 20, U'█', 0, 0, d));
    EXPECT_EQ(p.wait_exit(100), -1) << "still running";
}

// A colour from the palette, then the big brush: a 7-by-5 block in that
// colour with the mouse cell in its middle column and fourth row.
TEST_F(Drawing, PaletteColourAndTheBigBrush) {
    click_unseen(7, 15);                                                             // swatch 4, red
    ASSERT_TRUE(hold_until(30, 30, [&] { return solid(at(p, 30, 30, d), 4 ^ 7); })); // under the mouse cursor
    park();
    EXPECT_TRUE(shows(p, 30, 30, U'█', 4, 0, d));
    EXPECT_TRUE(shows(p, 31, 30, U'█', 15, 0, d));

    click_unseen(3, 41); // the big brush
    ASSERT_TRUE(hold_until(41, 21, [&] { return shows(p, 38, 18, U'█', 4, 0, d); }));
    park();
    for (int y = 17; y <= 23; ++y)
        for (int x = 37; x <= 45; ++x) {
            const bool inside = x >= 38 && x <= 44 && y >= 18 && y <= 22;
            EXPECT_TRUE(shows(p, x, y, U'█', inside ? 4 : 15, 0, d)) << x << "," << y;
        }
}

// The pop-up menu builds in its box; Cancel takes it away and keeps the
// drawing; New gives a fresh canvas and keeps colour and brush; the Exit
// item ends the program with the terminal given back.
TEST_F(Drawing, PopUpMenuWithCancelNewAndExit) {
    const termios before = p.pty->before;
    click_unseen(7, 15); // red
    ASSERT_TRUE(hold_until(50, 30, [&] { return solid(at(p, 50, 30, d), 4 ^ 7); }));
    park();
    ASSERT_TRUE(shows(p, 50, 30, U'█', 4, 0, d));

    open_menu();
    EXPECT_TRUE(shows(p, 1, 2, U'╔', 3, 1, d));
    EXPECT_TRUE(shows(p, 11, 22, U'╝', 3, 1, d));
    EXPECT_TRUE(shows(p, 1, 13, U'║', 3, 1, d));
    EXPECT_EQ(pc_text(p.screen, 2, 4, 9), "  Yeni   ");
    EXPECT_EQ(pc_text(p.screen, 2, 6, 9), "  Aç...  ");
    EXPECT_EQ(pc_text(p.screen, 2, 12, 9), "  İptal  ");
    EXPECT_EQ(pc_text(p.screen, 2, 16, 9), " Hakkında");
    EXPECT_EQ(pc_text(p.screen, 2, 20, 9), "  ÇIKIŞ  ");
    EXPECT_TRUE(shows(p, 4, 4, U'Y', 15, 1, d));
    EXPECT_TRUE(shows(p, 5, 20, U'I', 15, 1, d));
    EXPECT_TRUE(shows(p, 3, 15, U' ', 15, 1, d)) << "swatch 3 shows through the box";
    EXPECT_TRUE(shows(p, 7, 15, U'i', 15, 1, d)) << "swatch 4 shows through the box";
    EXPECT_TRUE(shows(p, 50, 30, U'█', 4, 0, d));

    // Cancel: the panel back, the box gone, the drawing kept.
    ASSERT_TRUE(hold_until(6, 12, [&] { return shows(p, 1, 9, U'-', 15, 0, d); }));
    park();
    EXPECT_TRUE(shows(p, 3, 13, U'█', 1, 0, d));
    EXPECT_TRUE(shows(p, 1, 2, U'█', 0, 0, d));
    EXPECT_TRUE(shows(p, 11, 22, U'█', 0, 0, d));
    EXPECT_TRUE(shows(p, 50, 30, U'█', 4, 0, d));

    // New: a fresh canvas; painting goes on in red.
    open_menu();
    ASSERT_TRUE(hold_until(5, 4, [&] { return shows(p, 50, 30, U'█', 15, 0, d); }));
    park();
    EXPECT_TRUE(shows(p, 3, 13, U'█', 1, 0, d));
    EXPECT_TRUE(shows(p, 12, 8, U'╔', 10, 0, d));
    ASSERT_TRUE(hold_until(60, 40, [&] { return solid(at(p, 60, 40, d), 4 ^ 7); }));
    park();
    EXPECT_TRUE(shows(p, 60, 40, U'█', 4, 0, d));

    // Exit from the menu.
    open_menu();
    const auto picture = p.screen.snapshot();
    p.mouse_move(4, 20);
    p.mouse_button(left_button, true);
    const int status = p.wait_exit(3000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(same_settings(p.pty->settings(), before));
    expect_modes_undone(p.written(), true);
    expect_terminal_plain(p.screen);
    // The prompt's new line on the last row moved the picture up by one; the
    // mouse cursor's cell is the one allowed to change.
    EXPECT_LE(cells_changed(picture, p.screen, 1), 2);
    EXPECT_EQ(pc_text(p.screen, 2, 19, 9), "  ÇIKIŞ  ");
}

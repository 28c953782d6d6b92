// SPDX-License-Identifier: GPL-2.0-or-later
// The slot-machine game end to end: the real binary in pseudo-terminals,
// its output read through a terminal emulator, keys typed through that
// emulator. The opening waits 6.7 seconds of its own, so one run goes the
// whole way (opening, play screen, a spin, help, credits, goodbye) with the
// resizes made along it, and three more (the other colour depths, and a
// terminal sent repeats) run beside it to the play screen and leave.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "e2e_checks.hpp"
#include "e2e_program.hpp"

using namespace e2e;

namespace {

struct game_run {
    const char* name;
    const char* term;
    const char* colorterm;
    depth d;
    const char* vte_version; // names an emulator that repeats glyphs (libvterm does too)
};

constexpr game_run runs[] = {
    {"256 colours", "xterm-256color", nullptr, depth::palette256, nullptr},
    {"24-bit colour", "xterm-256color", "truecolor", depth::truecolor, nullptr},
    {"Linux console", "linux", nullptr, depth::ansi16, nullptr},
    {"repeating emulator", "xterm-256color", "truecolor", depth::truecolor, "7600"},
};

std::unique_ptr<program> start(const game_run& r) {
    run_options o;
    o.term = r.term;
    if (r.colorterm != nullptr) o.colorterm = r.colorterm;
    if (r.vte_version != nullptr) o.extra_env.emplace_back("VTE_VERSION", r.vte_version);
    // The Linux console answers the device attributes but not DECRQM.
    if (std::string(r.term) == "linux") o.answer = answers::attributes;
    return std::make_unique<program>(reelmatik_binary, o);
}

bool shows(const program& p, int x, int y, char32_t ch, int fg, int bg, depth d, int mode_cols = 80) {
    const pc_look l = look(p.screen, x, y, mode_cols, d);
    return l.ch == ch && l.fg == fg && (l.bg == bg || l.bg_hidden);
}

// The colours alone, whatever the character.
bool coloured(const program& p, int x, int y, int fg, int bg, depth d, int mode_cols = 80) {
    const pc_look l = look(p.screen, x, y, mode_cols, d);
    return (l.ch == U' ' || l.fg == fg) && l.bg == bg; // a blank shows no foreground
}

std::string row_text(const program& p, int row) { return p.screen.text(1, row, p.screen.cols()); }

// --- the opening, 40 columns: each PC cell two terminal columns --------------

bool face_drawn(const program& p) { return pc_text(p.screen, 21, 9, 1, 40) == ")"; }

void expect_opening_end(const program& p, depth d) {
    EXPECT_EQ(pc_text(p.screen, 18, 7, 5, 40), "TAKIM");
    EXPECT_EQ(p.screen.text(35, 7, 10), "T A K I M ");
    for (int x = 18; x <= 22; ++x) EXPECT_TRUE(coloured(p, x, 7, 10, 0, d, 40)) << x;
    EXPECT_TRUE(shows(p, 20, 9, U';', 15, 0, d, 40));
    EXPECT_TRUE(shows(p, 21, 9, U')', 15, 0, d, 40));
    EXPECT_EQ(p.screen.text(39, 9, 4), "; ) ");
    // The title is gone from row 10; nothing else is on the screen.
    for (int row = 1; row <= 25; ++row) {
        if (row == 7 || row == 9) continue;
        EXPECT_EQ(row_text(p, row), std::string(80, ' ')) << "row " << row;
    }
    EXPECT_FALSE(p.screen.cursor_visible());
}

// --- the play screen ---------------------------------------------------------

constexpr std::array<const char*, 5> menu_items = {
    "->      ÇALIŞTIR      <-", "->    Yeniden Başla   <-", "-> Oyun Nasıl Oynanır <-",
    "->        YAPIM       <-", "->        ÇIKIŞ       <-",
};

bool play_screen_up(const program& p) {
    return pc_text(p.screen, 55, 21, 4) == "KAZA" && pc_text(p.screen, 52, 8, 24) == menu_items[4];
}

std::string sums(const program& p) {
    return pc_text(p.screen, 55, 17, 24) + "|" + pc_text(p.screen, 55, 19, 24) + "|" +
           pc_text(p.screen, 55, 21, 24);
}

std::string sums_of(int para, int harcanan, int kazanilan) {
    const auto line = [](const std::string& label, int v) {
        std::string s = label + std::to_string(v) + "   TL";
        return s + std::string(24 - s.size(), ' ');
    };
    return line("PARA      :", para) + "|" + line("HARCANAN  :", harcanan) + "|" +
           line("KAZANILAN :", kazanilan);
}

constexpr expected_cell play_screen[] = {
    {1, 1, U'╔', 10, 1},   {2, 1, U'═', 10, 1},   {50, 1, U'╦', 10, 1},  {79, 1, U'╗', 10, 1},
    {1, 13, U'║', 10, 1},  {50, 14, U'╠', 10, 1}, {64, 14, U'═', 10, 1}, {79, 14, U'╣', 10, 1},
    {1, 25, U'╚', 10, 1},  {50, 25, U'╩', 10, 1}, {79, 25, U'╝', 10, 1}, {80, 1, U' ', 10, 1},
    {80, 25, U' ', 10, 1}, {40, 22, U' ', 10, 1}, {14, 3, U'█', 11, 1},  {36, 20, U'█', 11, 1},
    {14, 4, U'█', 11, 1},  {20, 4, U'☺', 11, 1},  {22, 4, U'☻', 11, 1},  {24, 4, U'♥', 11, 1},
    {26, 4, U'♦', 11, 1},  {28, 4, U'♣', 11, 1},  {30, 4, U'♠', 11, 1},  {16, 7, U' ', 11, 1},
    {18, 7, U'-', 10, 1},  {25, 7, U'-', 10, 1},  {32, 7, U'-', 10, 1},  {25, 16, U'L', 11, 1},
    {27, 16, U'>', 11, 1}, {30, 16, U' ', 11, 1}, {16, 12, U' ', 11, 1}, {55, 17, U'P', 10, 1},
    {66, 17, U'1', 10, 1}, {52, 4, U'-', 10, 1},  {62, 8, U'Ç', 10, 1},
};

void expect_play_screen(const program& p, depth d) {
    expect_cells(p.screen, play_screen, d);
    EXPECT_EQ(pc_text(p.screen, 14, 4, 23), "█     ☺ ☻ ♥ ♦ ♣ ♠     █");
    EXPECT_EQ(pc_text(p.screen, 14, 16, 23), "███████████L->██    ███");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pc_text(p.screen, 52, 4 + i, 24), menu_items[static_cast<std::size_t>(i)]);
    EXPECT_EQ(sums(p), sums_of(16, 0, 0));
    EXPECT_FALSE(p.screen.cursor_visible());
}

// --- a spin --------------------------------------------------------------------

constexpr std::array<const char*, 6> symbols = {"☺", "☻", "♥", "♦", "♣", "♠"};

int symbol_at(const program& p, int x) {
    const std::string s = pc_text(p.screen, x, 7, 1);
    for (std::size_t i = 0; i < symbols.size(); ++i)
        if (s == symbols[i]) return static_cast<int>(i) + 1;
    return 0;
}

bool payout_shown(const program& p) { return pc_text(p.screen, 30, 16, 4) != "    "; }

// The result as a user reads it, whatever the clock's second gave: the
// payout matches the reels, the texts match the payout, and returns the sums
// the next play screen must show.
std::string expect_spin_result(const program& p, depth d) {
    const int a = symbol_at(p, 18), b = symbol_at(p, 25), c = symbol_at(p, 32);
    EXPECT_TRUE(a > 0 && b > 0 && c > 0) << pc_text(p.screen, 16, 7, 19);
    const std::string payout = pc_text(p.screen, 30, 16, 4);
    const std::string top = pc_text(p.screen, 16, 12, 19), bottom = pc_text(p.screen, 16, 13, 19);
    for (const int x : {18, 25, 32}) EXPECT_TRUE(coloured(p, x, 7, 10, 1, d)) << "reel at " << x;
    for (int x = 16; x <= 34; ++x) EXPECT_TRUE(coloured(p, x, 12, 10, 1, d)) << x;
    for (int x = 30; x <= 33; ++x) EXPECT_TRUE(coloured(p, x, 16, 10, 1, d)) << x;
    if (a == b && b == c) {
        EXPECT_EQ(payout, "100L");
        EXPECT_EQ(top, " ! ! Tebrikler ! ! ");
        EXPECT_EQ(bottom, "     KAZANDINIZ    ");
        return sums_of(116, 0, 100);
    }
    EXPECT_EQ(top, "    T e k r a r    ");
    EXPECT_EQ(bottom, "      DENEYİN      ");
    if ((a == b || b == c) && a != c) {
        EXPECT_EQ(payout, "  2L");
        return sums_of(18, 2, 2);
    }
    EXPECT_EQ(payout, " 0 L");
    return sums_of(14, 2, 0);
}

// --- help and credits --------------------------------------------------------

bool help_up(const program& p) { return pc_text(p.screen, 11, 16, 17) == "İyi Eğlenceler..."; }

void expect_help(const program& p, depth d) {
    EXPECT_EQ(pc_text(p.screen, 10, 6, 25), "-- Oyun Nasıl Oynanır? --");
    EXPECT_EQ(pc_text(p.screen, 10, 9, 63),
              "Bu oyun,adı 'Slot Game' olarak bilinen bir şans oyunudur.Oyunu ");
    EXPECT_EQ(pc_text(p.screen, 1, 10, 10), "     oynam");
    EXPECT_EQ(row_text(p, 15), std::string(80, ' '));
    for (const auto& [x, y] : {std::pair{1, 1}, {10, 6}, {40, 15}, {80, 25}, {11, 16}})
        EXPECT_TRUE(coloured(p, x, y, 10, 4, d)) << x << "," << y;
}

// The last column rolls 0 to 9, then 0 up to its digit, 8.
bool last_roll_begun(const program& p) { return pc_text(p.screen, 34, 18, 8) == "12345679"; }
bool credits_done(const program& p) { return pc_text(p.screen, 34, 18, 8) == "12345678"; }

void expect_credits(const program& p, depth d) {
    const struct {
        int x, y, n;
        const char* text;
        int fg;
    } lines[] = {
        {35, 6, 5, "YAPIM", 4},    {32, 8, 12, "Proje Takımı", 2},
        {35, 11, 7, "e-mail:", 4}, {28, 13, 21, "reelmatik@example.com", 2},
        {36, 16, 4, "icq:", 4},    {34, 18, 8, "12345678", 10},
    };
    for (const auto& l : lines) {
        EXPECT_EQ(pc_text(p.screen, l.x, l.y, l.n), l.text);
        for (int x = l.x; x < l.x + l.n; ++x) {
            const pc_look c = look(p.screen, x, l.y, 80, d);
            EXPECT_EQ(c.fg, l.fg) << l.text << " at " << x;
            EXPECT_EQ(c.bg, 0) << l.text << " at " << x;
        }
    }
    for (const int row : {1, 7, 9, 10, 12, 14, 15, 17, 19, 25})
        EXPECT_EQ(pc_text(p.screen, 1, row, 80), std::string(80, ' ')) << row;
}

} // namespace

TEST(ReelmatikEndToEnd, TheWholeGameInARealTerminal) {
    std::vector<std::unique_ptr<program>> ps;
    for (const game_run& r : runs) ps.push_back(start(r));
    program& p = *ps[0];
    const depth d = runs[0].d;

    // The title in the 40-column shape: "S L O T" from PC column 17 of row 10.
    ASSERT_TRUE(p.wait_until([&] { return pc_text(p.screen, 17, 10, 1, 40) == "S"; }, 3000))
        << readable(p.written());
    EXPECT_EQ(p.screen.text(33, 10, 14), "S   L   O   T ");
    EXPECT_TRUE(shows(p, 23, 10, U'T', 2, 0, d, 40));

    // The name rising: shrunk below 80x25 the terminal shows the notice of
    // the size needed; grown back, the picture returns whole.
    ASSERT_TRUE(p.wait_until([&] { return pc_text(p.screen, 18, 22, 5, 40) == "TAKIM"; }, 5000));
    const auto before_shrink = p.screen.snapshot();
    p.resize(60, 25);
    ASSERT_TRUE(p.wait_until(
        [&] { return row_text(p, 13).find("terminal too small: 80x25 needed") != std::string::npos; }, 2000))
        << readable(p.written());
    std::size_t mark = p.mark();
    p.resize(80, 25);
    // The name rose on meanwhile: its rows are the animation's.
    expect_redrawn_whole(p, mark, before_shrink,
                         [](int col, int row) { return row >= 7 && col >= 33 && col <= 46; });

    // The opening's last picture, in every colour depth.
    for (std::size_t i = 0; i < ps.size(); ++i) {
        SCOPED_TRACE(runs[i].name);
        ASSERT_TRUE(ps[i]->wait_until([&] { return face_drawn(*ps[i]); }, 8000))
            << readable(ps[i]->written());
        expect_opening_end(*ps[i], runs[i].d);
    }

    // The play screen, in every colour depth; the others say goodbye.
    for (std::size_t i = 0; i < ps.size(); ++i) {
        SCOPED_TRACE(runs[i].name);
        ASSERT_TRUE(ps[i]->wait_until([&] { return play_screen_up(*ps[i]); }, 3000))
            << readable(ps[i]->written());
        ps[i]->pump(50);
        expect_play_screen(*ps[i], runs[i].d);
    }
    for (std::size_t i = 1; i < ps.size(); ++i) {
        ps[i]->key(VTERM_KEY_UP);
        ps[i]->key(VTERM_KEY_ENTER);
    }

    // A spin: Down highlights the first item, Enter starts it.
    p.key(VTERM_KEY_DOWN);
    ASSERT_TRUE(p.wait_until([&] { return shows(p, 52, 4, U'-', 10, 4, d); }));
    EXPECT_TRUE(shows(p, 75, 4, U'-', 10, 4, d));
    p.key(VTERM_KEY_ENTER);
    // A resize of the same size while the first reel turns: drawn whole.
    ASSERT_TRUE(p.wait_until([&] { return pc_text(p.screen, 18, 7, 1) != "-"; }, 2000));
    const auto spinning = p.screen.snapshot();
    mark = p.mark();
    p.signal(SIGWINCH);
    expect_redrawn_whole(p, mark, spinning,
                         [](int col, int row) { return row == 7 && (col == 18 || col == 25 || col == 32); });
    ASSERT_TRUE(p.wait_until([&] { return payout_shown(p); }, 12000));
    p.pump(50);
    const std::string after_spin = expect_spin_result(p, d);
    EXPECT_EQ(sums(p), sums_of(16, 0, 0)) << "the sums change on the next play screen";
    p.type_char(U'x');
    ASSERT_TRUE(p.wait_until([&] { return sums(p) == after_spin && pc_text(p.screen, 18, 7, 1) == "-"; }));

    // Help: its notice, then the page until a key.
    p.key(VTERM_KEY_DOWN);
    p.key(VTERM_KEY_DOWN);
    p.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(p.wait_until([&] { return pc_text(p.screen, 57, 10, 18) == "Oyun Nasıl Oynanır"; }));
    EXPECT_TRUE(shows(p, 57, 10, U'O', 10, 1, d));
    ASSERT_TRUE(p.wait_until([&] { return help_up(p); }, 3000));
    expect_help(p, d);
    p.type_char(U' ');
    ASSERT_TRUE(p.wait_until([&] { return play_screen_up(p); }));
    EXPECT_EQ(sums(p), after_spin);

    // Credits: a larger terminal while the lines rise keeps the PC screen at
    // the top left, the rest blank.
    p.key(VTERM_KEY_DOWN);
    p.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(p.wait_until([&] { return pc_text(p.screen, 57, 10, 16) == "OYUNUN YAPIMCISI"; }));
    ASSERT_TRUE(p.wait_until([&] { return pc_text(p.screen, 35, 6, 5) == "YAPIM"; }, 5000));
    mark = p.mark();
    p.resize(100, 30);
    ASSERT_TRUE(p.wait_for_bytes("\x1b[2J", mark, 2000));
    ASSERT_TRUE(p.wait_until([&] { return last_roll_begun(p); }, 15000));
    ASSERT_TRUE(p.wait_until([&] { return credits_done(p); }, 1000));
    p.pump(50);
    expect_credits(p, d);
    for (int row = 1; row <= 30; ++row) {
        const std::string beyond = row <= 25 ? p.screen.text(81, row, 20) : row_text(p, row);
        EXPECT_EQ(beyond, std::string(beyond.size(), ' ')) << row;
        EXPECT_TRUE(p.screen.at(90, row).bg_default) << row;
    }
    p.type_char(U'q');
    ASSERT_TRUE(p.wait_until([&] { return play_screen_up(p); }));

    // Goodbye: "Byeeeeeeee..." in row 10, a second, the end; the picture
    // stays, and the prompt comes below it.
    p.key(VTERM_KEY_DOWN);
    p.key(VTERM_KEY_ENTER);
    ASSERT_TRUE(p.wait_until([&] { return pc_text(p.screen, 58, 10, 13) == "Byeeeeeeee..."; }));
    EXPECT_TRUE(shows(p, 58, 10, U'B', 10, 1, d));
    const auto last_picture = p.screen.snapshot();
    const int status = p.wait_exit(3000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(same_settings(p.pty->settings(), p.pty->before));
    expect_modes_undone(p.written(), false);
    expect_terminal_plain(p.screen);
    EXPECT_EQ(cells_changed(last_picture, p.screen), 0);
    EXPECT_EQ(p.screen.cursor().second, 26);

    // The others ended the same way, on terminals of the mode's size:
    // the prompt's new line moved the picture up a row.
    for (std::size_t i = 1; i < ps.size(); ++i) {
        SCOPED_TRACE(runs[i].name);
        const int s = ps[i]->wait_exit(3000);
        ASSERT_TRUE(WIFEXITED(s)) << s;
        EXPECT_EQ(WEXITSTATUS(s), 0);
        EXPECT_TRUE(same_settings(ps[i]->pty->settings(), ps[i]->pty->before));
        expect_modes_undone(ps[i]->written(), false);
        expect_terminal_plain(ps[i]->screen);
        EXPECT_EQ(pc_text(ps[i]->screen, 58, 9, 13), "Byeeeeeeee...");
        EXPECT_EQ(pc_text(ps[i]->screen, 1, 24, 1), "╚");
    }
}

// Keys typed while the too-small notice hides the picture are dropped:
// Up and Enter typed behind it during the opening would otherwise wait in
// the key queue and choose the exit on the first play screen.
TEST(ReelmatikEndToEnd, KeysBehindTheNoticeAreDropped) {
    run_options o;
    o.colorterm = "truecolor";
    program p{reelmatik_binary, o};
    ASSERT_TRUE(p.wait_until([&] { return pc_text(p.screen, 17, 10, 1, 40) == "S"; }, 3000));
    p.resize(70, 20);
    ASSERT_TRUE(p.wait_until(
        [&] { return p.screen.text(1, 10, 70).find("80x25 needed") != std::string::npos; }, 2000));
    p.key(VTERM_KEY_UP);
    p.key(VTERM_KEY_ENTER);
    p.pump(1000); // read while the notice shows, with a margin for a loaded machine
    p.resize(80, 25);
    ASSERT_TRUE(p.wait_until([&] { return play_screen_up(p); }, 12000));
    p.pump(1500);
    EXPECT_NE(pc_text(p.screen, 58, 10, 13), "Byeeeeeeee...");
    EXPECT_EQ(p.wait_exit(100), -1) << "still playing";
    p.key(VTERM_KEY_UP);
    p.key(VTERM_KEY_ENTER);
    const int status = p.wait_exit(4000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// SPDX-License-Identifier: GPL-2.0-or-later
// The one round of questions at start, end to end: both programs ask the
// terminal about its colours and its name in one write that the device
// attributes end, the mouse question with them in cizim; what the terminal
// (libvterm, which holds a 24-bit colour and reads it back with DECRQSS)
// answers raises the colours; the terminfo entry comes first; in xterm the
// 40-column opening is on double-width lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e_checks.hpp"
#include "e2e_program.hpp"

using namespace e2e;

namespace {

std::size_t count(const std::string& s, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
}

bool play_screen_up(const program& p) { return p.screen.at(62, 8).ch == U'Ç'; }
bool drawing_up(const program& p) {
    return seen_glyph(p.screen.at(79, 48)) == U'█' && p.screen.at(1, 46).ch == U'Ç';
}

// Two cells of the play screen in the exact VGA colours: the frame's light
// green on blue and the machine's light cyan block.
bool exact_vga(const program& p) {
    const pc_look frame = look(p.screen, 1, 1, 80, depth::truecolor);
    const pc_look block = look(p.screen, 14, 3, 80, depth::truecolor);
    return frame.fg == 10 && frame.bg == 1 && block.ch == U'█' && block.fg == 11;
}

// The game under `term`, run on to its play screen.
std::unique_ptr<program> at_play_screen(const char* term, bool dcs_answers) {
    run_options o;
    o.term = term;
    o.dcs_answers = dcs_answers;
    auto p = std::make_unique<program>(reelmatik_binary, o);
    EXPECT_TRUE(p->wait_until([&] { return play_screen_up(*p); }, 12000)) << readable(p->written());
    p->pump(100);
    return p;
}

} // namespace

// TERM=xterm (8 colours in its entry), no COLORTERM, as a real xterm runs
// its programs: the terminal holds the 24-bit colour it was set, so the
// play screen is in the VGA's own colours.
TEST(Questions, TheTerminalsReadBackGivesTheGame24BitColour) {
    const auto p = at_play_screen("xterm", true);
    EXPECT_TRUE(exact_vga(*p));
    const std::string& w = p->written();
    EXPECT_EQ(count(w, "\x1bP$qm"), 1U);
    EXPECT_EQ(count(w, "\x1b[c"), 1U) << "one round of questions";
    EXPECT_EQ(count(w, "\x1b[?1000$p"), 0U) << "the game does not ask about the mouse";
}

// The same terminal whose answers to DCS are lost: the entry's 16 colours.
TEST(Questions, WithoutAnAnswerTheEntryStands) {
    const auto p = at_play_screen("xterm", false);
    const pc_look frame = look(p->screen, 1, 1, 80, depth::ansi16);
    EXPECT_EQ(frame.fg, 10);
    EXPECT_EQ(frame.bg, 1);
}

// cizim asks its colour questions and the mouse question in one write,
// ended by one request for the device attributes.
TEST(Questions, CizimAsksEverythingInOneRound) {
    run_options o;
    o.rows = 50;
    o.term = "xterm-256color";
    o.dcs_answers = true;
    program p(cizim_binary, o);
    ASSERT_TRUE(p.wait_until([&] { return drawing_up(p); }, 5000)) << readable(p.written());
    const std::string& w = p.written();
    const std::size_t colour = w.find("\x1bP$qm"), mouse = w.find("\x1b[?1000$p");
    ASSERT_NE(colour, std::string::npos);
    ASSERT_NE(mouse, std::string::npos);
    EXPECT_LT(colour, mouse);
    EXPECT_EQ(count(w, "\x1b[c"), 1U);
    EXPECT_NE(w.find("\x1b[?1000h"), std::string::npos) << "the mouse was found";
    EXPECT_EQ(look(p.screen, 13, 9, 80, depth::truecolor).fg, 15) << "the canvas in 24-bit white";
}

// TERM=xterm-direct says 24-bit colour in its entry: no colour question.
TEST(Questions, AnEntryWith24BitColourNeedsNoQuestion) {
    const auto p = at_play_screen("xterm-direct", true);
    EXPECT_TRUE(exact_vga(*p));
    EXPECT_EQ(p->written().find("\x1bP$qm"), std::string::npos);
}

// Run by xterm itself (XTERM_VERSION): the opening on double-width lines,
// each letter in one column drawn two wide; the play screen single-width.
TEST(Questions, TheOpeningOnDoubleWidthLinesInXterm) {
    run_options o;
    o.extra_env.emplace_back("XTERM_VERSION", "XTerm(379)");
    program p(reelmatik_binary, o);
    ASSERT_TRUE(
        p.wait_until([&] { return p.screen.double_width(10) && p.screen.at(23, 10).ch == U'T'; }, 5000))
        << readable(p.written());
    for (int row = 1; row <= 25; ++row) EXPECT_TRUE(p.screen.double_width(row)) << row;
    ASSERT_TRUE(p.wait_until([&] { return play_screen_up(p); }, 12000)) << readable(p.written());
    for (int row = 1; row <= 25; ++row) EXPECT_FALSE(p.screen.double_width(row)) << row;
}

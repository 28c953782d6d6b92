// SPDX-License-Identifier: GPL-2.0-or-later
// The one round of questions at start, end to end: both programs ask the
// terminal its type and name first, then only what its answers show it to
// know, each step ended by the device attributes: the colour read back (by
// libvterm, which holds a 24-bit colour and reads it back with DECRQSS) and,
// in cizim, the mouse mode; what it answers raises the colours; the
// terminfo entry comes first; in xterm the 40-column opening is on
// double-width lines; the terminal's answers count over the variables it
// inherited (Neovim, Emacs), and nothing it printed survives the first
// frame after the round.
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
    EXPECT_EQ(count(w, "\x1b[c"), 2U) << "one round of questions in two steps";
    EXPECT_EQ(count(w, "\x1b[?1000$p"), 0U) << "the game does not ask about the mouse";
}

// The same terminal whose answers to DCS are lost: the entry's 16 colours.
TEST(Questions, WithoutAnAnswerTheEntryStands) {
    const auto p = at_play_screen("xterm", false);
    const pc_look frame = look(p->screen, 1, 1, 80, depth::ansi16);
    EXPECT_EQ(frame.fg, 10);
    EXPECT_EQ(frame.bg, 1);
}

// cizim asks the terminal's type and name first; after the answers (as
// libvterm's) the colour read back and the mouse question, in one write,
// each step ended by a request for the device attributes.
TEST(Questions, CizimAsksTheMouseModeAfterTheFirstAnswers) {
    run_options o;
    o.rows = 50;
    o.term = "xterm-256color";
    o.dcs_answers = true;
    program p(cizim_binary, o);
    ASSERT_TRUE(p.wait_until([&] { return drawing_up(p); }, 5000)) << readable(p.written());
    const std::string& w = p.written();
    const std::size_t first = w.find("\x1b[>c\x1b[>0q\x1b[c"), colour = w.find("\x1bP$qm"),
                      mouse = w.find("\x1b[?1000$p\x1b[c");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(colour, std::string::npos);
    ASSERT_NE(mouse, std::string::npos);
    EXPECT_LT(first, colour);
    EXPECT_LT(colour, mouse);
    EXPECT_EQ(count(w, "\x1b[c"), 2U);
    EXPECT_NE(w.find("\x1b[?1000h"), std::string::npos) << "the mouse was found";
    EXPECT_EQ(look(p.screen, 13, 9, 80, depth::truecolor).fg, 15) << "the canvas in 24-bit white";
}

// Terminals that answer DA2 but know neither DECRQM nor DECRQSS (zutty,
// qterminal, cool-retro-term) are asked nothing more, and a terminal that
// prints the letters of what it does not know (here after every step)
// leaves nothing on the picture: the first frame after the round places
// every cell from an absolute position. The mouse goes by the type.
TEST(Questions, ATerminalThatNamesNoKnownFamilyIsAskedNothingMore) {
    for (const char* da2 : {"\x1b[>64;0;0c", "\x1b[>0;115;0c"}) {
        SCOPED_TRACE(readable(da2));
        run_options o;
        o.rows = 50;
        o.secondary_answer = da2;
        o.printed_after_questions = "p";
        o.dcs_answers = true;
        program p(cizim_binary, o);
        ASSERT_TRUE(p.wait_until([&] { return drawing_up(p); }, 5000)) << readable(p.written());
        p.pump(100);
        const std::string& w = p.written();
        EXPECT_EQ(w.find("\x1b[?1000$p"), std::string::npos);
        EXPECT_EQ(w.find("\x1bP"), std::string::npos);
        EXPECT_EQ(count(w, "\x1b[c"), 1U);
        EXPECT_NE(w.find("\x1b[?1000h"), std::string::npos) << "the mouse by the type";
        for (int row = 1; row <= 50; ++row)
            for (int col = 1; col <= 80; ++col)
                ASSERT_NE(p.screen.at(col, row).ch, U'p')
                    << "a printed letter survived at " << col << "," << row;
    }
}

// Neovim's terminal (libvterm) inside xterm: XTERM_VERSION and COLORTERM are
// xterm's, handed on; the terminal's own answers say libvterm, which draws
// no double-width lines, and an editor's picture need not show the 24-bit
// colour its terminal holds, so the colour is not read back: the entry's 256
// colours, and the opening's spaced letters.
TEST(Questions, InNeovimsTerminalTheColoursShownAndTheSpacedOpening) {
    run_options o;
    o.colorterm = "truecolor";
    o.dcs_answers = true;
    o.extra_env.emplace_back("XTERM_VERSION", "XTerm(379)");
    o.extra_env.emplace_back("NVIM", "/tmp/nvim.0/0");
    program p(reelmatik_binary, o);
    ASSERT_TRUE(p.wait_until([&] { return pc_text(p.screen, 23, 10, 1, 40) == "T"; }, 5000))
        << readable(p.written());
    EXPECT_FALSE(p.screen.double_width(10));
    EXPECT_EQ(p.screen.at(45, 10).ch, U'T') << "the last letter in its two columns";
    ASSERT_TRUE(p.wait_until([&] { return play_screen_up(p); }, 12000)) << readable(p.written());
    p.pump(100);
    const pc_look frame = look(p.screen, 1, 1, 80, depth::palette256);
    EXPECT_EQ(frame.fg, 10);
    EXPECT_EQ(frame.bg, 1);
    EXPECT_EQ(p.written().find("\x1bP$qm"), std::string::npos);
    EXPECT_EQ(p.written().find("\x1b[38;2;"), std::string::npos) << "no 24-bit colour at all";
}

// Emacs's term.el (TERM=eterm-color, INSIDE_EMACS) answers nothing: the
// game asks it nothing (its type would print the questions), and takes
// neither xterm's double-width lines nor COLORTERM from the environment:
// the entry's 8 colours.
TEST(Questions, InEmacsTermNothingIsAskedAndTheEntryStands) {
    run_options o;
    o.term = "eterm-color";
    o.colorterm = "truecolor";
    o.answer = answers::none;
    o.extra_env.emplace_back("XTERM_VERSION", "XTerm(379)");
    o.extra_env.emplace_back("INSIDE_EMACS", "28.2,term:0.96");
    program p(reelmatik_binary, o);
    ASSERT_TRUE(p.wait_until([&] { return play_screen_up(p); }, 12000)) << readable(p.written());
    const std::string& w = p.written();
    EXPECT_EQ(w.find("\x1b[c"), std::string::npos);
    EXPECT_EQ(w.find("\x1b#6"), std::string::npos);
    EXPECT_EQ(w.find("\x1b[38;2;"), std::string::npos);
    EXPECT_EQ(w.find("\x1b[38;5;"), std::string::npos);
}

// TERM=xterm-direct says 24-bit colour in its entry: no colour question.
TEST(Questions, AnEntryWith24BitColourNeedsNoQuestion) {
    const auto p = at_play_screen("xterm-direct", true);
    EXPECT_TRUE(exact_vga(*p));
    EXPECT_EQ(p->written().find("\x1bP$qm"), std::string::npos);
}

// Run by xterm itself (it names itself, as XTERM_VERSION does): the opening on double-width lines,
// each letter in one column drawn two wide; the play screen single-width.
TEST(Questions, TheOpeningOnDoubleWidthLinesInXterm) {
    run_options o;
    o.extra_env.emplace_back("XTERM_VERSION", "XTerm(379)");
    o.secondary_answer = "\x1b[>41;379;0c";
    o.version_answer = "\x1bP>|XTerm(379)\x1b\\";
    program p(reelmatik_binary, o);
    ASSERT_TRUE(
        p.wait_until([&] { return p.screen.double_width(10) && p.screen.at(23, 10).ch == U'T'; }, 5000))
        << readable(p.written());
    for (int row = 1; row <= 25; ++row) EXPECT_TRUE(p.screen.double_width(row)) << row;
    ASSERT_TRUE(p.wait_until([&] { return play_screen_up(p); }, 12000)) << readable(p.written());
    for (int row = 1; row <= 25; ++row) EXPECT_FALSE(p.screen.double_width(row)) << row;
}

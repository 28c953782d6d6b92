// SPDX-License-Identifier: GPL-2.0-or-later
// What the terminal host decides from the terminal's type, its terminfo
// entry, the environment and its answers: the terminal's description, and
// whether a mouse can be reported. Pure functions of values, so the tests
// hold them to tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/answers.hpp"
#include "console/terminal/description.hpp"
#include "console/terminal/terminfo.hpp"

namespace console::probe {

// The entry's 24-bit colour (`RGB`, `Tc` or 2^24 colours) or
// COLORTERM=truecolor or 24bit: 24-bit colour; else the entry's 256 colours;
// where there is no entry, a TERM naming 256 colours: the 256-colour
// palette; anything else: the 16 ANSI colours.
colour_depth depth_for(const terminfo_entry& entry, std::string_view colorterm, std::string_view term);

// The environment's names for the terminal emulator beyond its type; an
// unset variable is empty.
struct emulator_names {
    std::string_view vte_version{}; // VTE_VERSION: 5200 for VTE 0.52
    std::string_view kitty{};       // KITTY_WINDOW_ID
    std::string_view alacritty{};   // ALACRITTY_WINDOW_ID or ALACRITTY_SOCKET
    std::string_view wezterm{};     // WEZTERM_EXECUTABLE
    std::string_view tmux{};        // TMUX
    std::string_view sty{};         // STY: inside GNU screen
    std::string_view xterm{};       // XTERM_VERSION, which xterm sets for what it runs
};
// Erasing in colour for the types whose terminals all do it (never GNU
// screen, never an unknown type); repeating only for an emulator the
// environment names as one that repeats any glyph, since most claim to be
// an xterm. Not xterm itself, which long repeated only codes below 256, nor
// tmux, which repeats only ASCII: the runs worth repeating are of blocks and
// frame lines.
// Erasing in colour is the entry's `bce` where there is an entry.
// Double-width lines only where xterm itself runs the program (it names
// itself, and no multiplexer or other emulator is between).
capabilities capabilities_for(std::string_view term, const emulator_names& names,
                              const terminfo_entry& entry = {});

// What the terminal said of itself in the question round; empty where it
// did not answer.
struct terminal_answers {
    std::optional<std::string> status;  // DECRQSS of SGR: the colour it holds after ours
    std::optional<int> colors;          // XTGETTCAP `colors`
    bool rgb = false;                   // XTGETTCAP knows `RGB`
    std::optional<int> secondary;       // DA2's first number: the terminal's type
    std::optional<std::string> version; // XTVERSION's text
};

// How far a terminal may be asked about itself.
enum class asking : std::uint8_t {
    nothing, // it would print the questions
    type,    // DA2 and XTVERSION only: GNU screen answers the first, swallows
             // the second, and writes what a DCS string holds as text on the
             // terminal outside it
    all,     // the DCS questions too (DECRQSS, XTGETTCAP)
};

// A terminal of the xterm kind or mlterm may be asked all, but not GNU
// screen: its types (`screen`, `screen.*`, `screen-*`) and STY, which it
// sets for what it runs, say so before anything is sent. Anything else
// prints the questions.
asking may_ask_about_itself(std::string_view term, const emulator_names& names);

// The questions for a terminal so described: where it is not known to take
// 24-bit colour and may be asked all, a 24-bit colour set and read back
// (DECRQSS) and XTGETTCAP of `colors` and `RGB`; DA2 and XTVERSION wherever
// it may be asked at all, for the double-width lines. Each is one a terminal
// that does not know it ignores; the device attributes after them end the
// round.
std::string terminal_questions(const terminal_description& d, asking how = asking::all);

// The description after the answers: 24-bit colour where the terminal held
// ours exactly or knows `RGB`, 256 colours where it held the nearest of
// them or says `colors` 256; never less than before. Double-width lines
// where the terminal names itself xterm (XTVERSION) or mlterm (DA2 24), and
// not where it names itself anything else (tmux, GNU screen, ...); the
// environment's word stands where it did not answer.
terminal_description refined(terminal_description d, const terminal_answers& a);

// Takes one answer of the round into `a`.
void take_answer(terminal_answers& a, const input_event& reply);

// All of it together, with the glyphs for the locale's character set.
terminal_description describe(std::string_view term, std::string_view colorterm, const emulator_names& names,
                              const terminfo_entry& entry, std::string_view codeset);

// Whether the terminal is worth asking about the mouse at all: an unknown or
// dumb terminal would print the question.
bool may_ask(std::string_view term);
// Whether a terminal of this type reports the mouse when it does not say.
bool reports_mouse(std::string_view term);

} // namespace console::probe

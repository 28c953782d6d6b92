// SPDX-License-Identifier: GPL-2.0-or-later
// What the terminal host decides from the terminal's type, its terminfo
// entry, the environment and its answers: the terminal's description, and
// whether a mouse can be reported. Pure functions of values, so the tests
// hold them to tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/vt/answers.hpp"
#include "console/vt/description.hpp"
#include "console/vt/terminfo.hpp"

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
    // NVIM, NVIM_LISTEN_ADDRESS, VIM_TERMINAL or INSIDE_EMACS: the terminal
    // is one inside an editor, which draws what it holds in a picture of
    // its own.
    std::string_view editor{};
};

// A terminal inside another one (an editor's, a multiplexer's): the outer
// emulator's names and COLORTERM are still in the environment, but they
// are not this terminal's, and only its own answers tell what it is.
bool embedded(const emulator_names& names);
// The names that are this terminal's own: none of the outer emulator's
// where it is embedded.
emulator_names own_names(const emulator_names& names);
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
    std::optional<std::string> status;    // DECRQSS of SGR: the colour it holds after ours
    std::optional<int> colors;            // XTGETTCAP `colors`
    bool rgb = false;                     // XTGETTCAP knows `RGB`
    std::optional<int> secondary;         // DA2's first number: the terminal's type
    std::optional<std::string> version;   // XTVERSION's text
    std::optional<int> secondary_version; // DA2's second number
    bool attributes = false;              // the device attributes came: the terminal answers
};

// How far a terminal may be asked about itself, by its type, before it
// answered anything.
enum class asking : std::uint8_t {
    nothing, // it would print the questions
    type,    // DA2 and XTVERSION only: GNU screen answers the first, swallows
             // the second, and writes what a DCS string holds as text on the
             // terminal outside it
    all,     // the DCS questions too (DECRQSS, XTGETTCAP), where its answers
             // show that it knows them
};

// A terminal of the xterm kind or mlterm may be asked all, but not GNU
// screen: its types (`screen`, `screen.*`, `screen-*`) and STY, which it
// sets for what it runs, say so before anything is sent. Anything else
// prints the questions.
asking may_ask_about_itself(std::string_view term, const emulator_names& names);

// The first questions: DA2 and XTVERSION wherever the terminal may be asked
// at all. Every terminal that answers anything answers them or ignores
// them; the device attributes after them end the step.
std::string terminal_questions(asking how = asking::all);

// What the terminal's answers name it, where they name one known here
// ("xterm", "libvterm", ...); empty where they name none or an unknown one.
std::string_view family_answered(const terminal_answers& a);

// The questions after the first answers, each only for a terminal whose
// answers name a family known to answer it: DECRQM of the mouse mode where
// `mouse`; where the terminal is not known to take 24-bit colour, may be
// asked all and is no editor's (whose picture need not show the colours its
// terminal holds), a 24-bit colour set and read back (DECRQSS) and
// XTGETTCAP of `colors` and `RGB`. Empty for a terminal that named no known
// family.
std::string further_questions(const terminal_description& d, const terminal_answers& a,
                              const emulator_names& names, asking how, bool mouse);

// The description after the round: 24-bit colour where the terminal held
// ours exactly or knows `RGB`, 256 colours where it held the nearest of
// them or says `colors` 256; never less than before. Where the answers name
// the terminal, its family's row says whether it draws double-width lines
// and repeats glyphs (an unknown name: neither); where they do not (it
// answered nothing beyond the device attributes, or nothing), the
// environment's word for `term` stands.
terminal_description refined(terminal_description d, const terminal_answers& a,
                             const emulator_names& names = {}, std::string_view term = {},
                             const terminfo_entry& entry = {});

// Whether the terminal's window takes the size the program asks for (CSI 8
// t) and shows it: by the family its answers name; where they name none, by
// its type, as an emulator of the xterm kind. Not Konsole, which takes the
// size as its own while its window stays as it was.
bool takes_size_request(std::string_view term, const terminal_answers& a);

// Takes one answer of the round into `a`.
void take_answer(terminal_answers& a, const input_event& reply);

// All of it together, with the glyphs for the locale's character set, as
// it stands before the terminal answers: the double-width lines and the
// repeat wait for the round (refined), which may say the environment's
// names are another terminal's.
terminal_description describe(std::string_view term, std::string_view colorterm, const emulator_names& names,
                              const terminfo_entry& entry, std::string_view codeset);

// Whether the terminal is worth asking about the mouse at all: an unknown or
// dumb terminal would print the question.
bool may_ask(std::string_view term);
// Whether a terminal of this type reports the mouse when it does not say.
bool reports_mouse(std::string_view term);

} // namespace console::probe

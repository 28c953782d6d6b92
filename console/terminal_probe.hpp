// SPDX-License-Identifier: GPL-2.0-or-later
// What the terminal host decides from the terminal's type and its answers:
// the colour depth, and whether a mouse can be reported. Pure functions of
// strings, so the tests hold them to tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "render.hpp"

namespace console::probe {

// COLORTERM=truecolor or 24bit: 24-bit colour; a TERM naming 256 colours:
// the 256-colour palette; anything else: the 16 ANSI colours.
colour_depth depth_for(std::string_view colorterm, std::string_view term);

// The environment's names for the terminal emulator beyond its type; an
// unset variable is empty.
struct emulator_names {
    std::string_view vte_version{}; // VTE_VERSION: 5200 for VTE 0.52
    std::string_view kitty{};       // KITTY_WINDOW_ID
    std::string_view alacritty{};   // ALACRITTY_WINDOW_ID or ALACRITTY_SOCKET
    std::string_view wezterm{};     // WEZTERM_EXECUTABLE
    std::string_view tmux{};        // TMUX
};
// Erasing in colour for the types whose terminals all do it (never GNU
// screen, never an unknown type); repeating only for an emulator the
// environment names as one that repeats any glyph, since most claim to be
// an xterm. Not xterm itself, which long repeated only codes below 256, nor
// tmux, which repeats only ASCII: the runs worth repeating are of blocks and
// frame lines.
capabilities capabilities_for(std::string_view term, const emulator_names& names);

// Whether the terminal is worth asking about the mouse at all: an unknown or
// dumb terminal would print the question.
bool may_ask(std::string_view term);
// Whether a terminal of this type reports the mouse when it does not say.
bool reports_mouse(std::string_view term);

// The questions: DECRQM for mode 1000 (normal mouse tracking), then the
// primary device attributes, which every terminal answers, so that its
// answer ends the wait for the first.
inline constexpr std::string_view question = "\x1b[?1000$p\x1b[c";

// Takes the answers out of the bytes the terminal sent while the host waited
// (keys typed meanwhile stay in `bytes`, in order).
struct answers {
    std::optional<int> mode_1000; // DECRQM's Ps: 0 unknown mode, 1-4 known
    bool attributes = false;      // the device attributes came: nothing more will
};
answers take_answers(std::string& bytes);

// Presence from the DECRQM answer where there is one, else from the type.
bool mouse_present(std::string_view term, const answers& a);

} // namespace console::probe

// SPDX-License-Identifier: GPL-2.0-or-later
// What the renderer knows of the terminal it draws on: how many colours it
// shows, what it does beyond moving, writing and colouring, and the bytes
// that show each cell's glyph in its character set. The terminal host puts
// it together from the terminal's type, its terminfo entry, the environment
// and the terminal's own answers; nothing in it is assumed.
#pragma once

#include <cstdint>
#include <string>

#include "console/vt/charset.hpp"
#include "console/vt/language.hpp"

namespace console {

enum class colour_depth : std::uint8_t { ansi16, palette256, truecolor };

// The terminal host settles these from the terminal's answers once its
// round of questions is over (see probe.hpp): until then a terminal is
// taken to repeat nothing and to draw no double-width lines.
struct capabilities {
    // Erasing (ED, EL, ECH) fills with the current background (bce), so a
    // run of blanks in the pen's colours costs one short sequence.
    bool erase_in_colour = false;
    // REP (CSI n b) writes the last glyph again n times.
    bool repeat = false;
    // DEC double-width lines (ESC # 6): the 40-column mode is drawn with
    // letters two columns wide, as on the PC.
    bool double_width_lines = false;
};

// The notice shown in place of the picture while the terminal is smaller
// than the mode, in UTF-8 (the user's language), "%s" standing for the
// size needed: the longer form where it fits, else the shorter, else the
// size alone.
struct notice_words {
    std::string too_small = "terminal too small: %s needed";
    std::string needed = "%s needed";
};

struct terminal_description {
    colour_depth depth = colour_depth::ansi16;
    capabilities caps{};
    glyph_table glyphs = utf8_glyphs;
    notice_words notice{};
    // The strings it is drawn with: its terminfo entry's, or the ANSI ones
    // where the system has no entry for its type.
    drawing_language language = ansi_language();
};

} // namespace console

// SPDX-License-Identifier: GPL-2.0-or-later
// The words the programs say outside their screen (--help, --version, the
// usage errors, the lines on standard error and the too-small notice) in
// the user's language: one catalogue, "reelmatik", for both programs;
// English where there is none. On a terminal through GNU gettext
// (terminal/words.cpp), on Windows from the catalogues built in
// (windows/words.cpp).
#pragma once

#include <string>
#include <string_view>

#include "console/format.hpp"

namespace console::words {

// Takes the language from the locale (LC_MESSAGES, or LANGUAGE) and binds
// the catalogue in the install prefix's locale directory (found from where
// the program is; in its build tree, the catalogues built there), or in the
// one the variable REELMATIK_LOCALEDIR names.
// Texts come back in UTF-8, whatever the locale's character set.
void open();

// `english` in the user's language, or itself, harmless (below): a
// catalogue is outside text like any other.
std::string tr(const char* english);

// A text as it may go to the terminal: each control character (C0 but, in
// a text of `lines`, the line break; DEL; C1, encoded in UTF-8 or, in a
// one-byte set, as its byte) becomes '?', so that no text from outside the
// program (a message catalogue, an argument, the name it was started by)
// can drive the terminal.
inline std::string harmless(std::string_view text, bool lines = false, bool utf8 = true) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const bool c0 = (b < 0x20 && !(lines && b == '\n')) || b == 0x7F;
        const bool c1_utf8 = utf8 && b == 0xC2 && i + 1 < text.size() &&
                             static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                             static_cast<unsigned char>(text[i + 1]) < 0xA0;
        const bool c1_byte = !utf8 && b >= 0x80 && b < 0xA0;
        if (c1_utf8) ++i;
        out += c0 || c1_utf8 || c1_byte ? '?' : static_cast<char>(b);
    }
    return out;
}

// A text with its "%s" replaced by `value` (format.hpp).
using console::filled;

} // namespace console::words

// SPDX-License-Identifier: GPL-2.0-or-later
// The words the programs say outside their screen (--help, --version, the
// usage errors, the lines on standard error and the too-small notice) in
// the user's language, through GNU gettext: one catalogue, "reelmatik", for
// both programs; English where the locale has none.
#pragma once

#include <string>
#include <string_view>

namespace console::words {

// Takes the language from the locale (LC_MESSAGES, or LANGUAGE) and binds
// the catalogue in the install prefix's locale directory (found from where
// the program is; in its build tree, the catalogues built there), or in the
// one the variable REELMATIK_LOCALEDIR names.
// Texts come back in UTF-8, whatever the locale's character set.
void open();

// `english` in the user's language, or itself.
const char* tr(const char* english);

// A text with its "%s" replaced by `value` (the catalogue's texts name one
// value each).
inline std::string filled(std::string_view text, std::string_view value) {
    std::string s(text);
    if (const std::size_t at = s.find("%s"); at != std::string::npos) s.replace(at, 2, value);
    return s;
}

} // namespace console::words

// SPDX-License-Identifier: GPL-2.0-or-later
#include "words.hpp"

#include <clocale>
#include <cstdlib>

#include <libintl.h>

namespace console::words {

namespace {
constexpr const char* domain = "reelmatik";
}

void open() {
    std::setlocale(LC_MESSAGES, "");
    // An empty value counts as unset: either way the compiled-in CONSOLE_LOCALEDIR is used.
    const char* dir = std::getenv("REELMATIK_LOCALEDIR");
    ::bindtextdomain(domain, dir != nullptr && *dir != '\0' ? dir : CONSOLE_LOCALEDIR);
    ::bind_textdomain_codeset(domain, "UTF-8");
}

// Without a translation dgettext returns `english` itself, so callers must not free the result.
const char* tr(const char* english) { return ::dgettext(domain, english); }

} // namespace console::words

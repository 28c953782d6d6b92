// SPDX-License-Identifier: GPL-2.0-or-later
// The programs' words on Windows: the catalogues of po/ built into the
// program (there is no gettext for it), English as written and Turkish,
// chosen once by the user's language.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/windows/api.hpp"

#include "console/words.hpp"

namespace console::words {

namespace {

struct entry {
    const char* english;
    const char* turkish;
};
constexpr entry turkish_words[] = {
#include "catalogue_tr.inc"
};

bool in_turkish = false;

std::string_view variable(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

// As gettext reads them where they are set (a shell of MSYS2 or Cygwin, a
// user's choice): LANGUAGE's first language, else the locale of LC_ALL,
// LC_MESSAGES or LANG; where none is set, the language of Windows's own
// menus and messages for this user.
bool turkish_chosen() {
    std::string_view locale = variable("LC_ALL");
    if (locale.empty()) locale = variable("LC_MESSAGES");
    if (locale.empty()) locale = variable("LANG");
    const std::string_view language = variable("LANGUAGE");
    const bool plain = locale == "C" || locale == "POSIX";
    if (!language.empty() && !plain) return language.starts_with("tr");
    if (!locale.empty()) return locale.starts_with("tr");
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_TURKISH;
}

} // namespace

void open() { in_turkish = turkish_chosen(); }

std::string tr(const char* english) {
    if (!in_turkish) return harmless(english, true);
    for (const entry& e : turkish_words)
        if (std::strcmp(e.english, english) == 0) return harmless(e.turkish, true);
    return harmless(english, true);
}

} // namespace console::words

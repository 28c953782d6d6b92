// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/words.hpp"

#include <array>
#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace console::words {

namespace {

constexpr const char* domain = "reelmatik";

// The install prefix's locale directory, found from where the program is
// (CONSOLE_LOCALEDIR_FROM_PROGRAM is the way from its directory), so that a
// tree installed under any prefix, or packaged for another, finds its own;
// a program still in its build tree finds the catalogues built beside it,
// in locale/. The configured directory when the program cannot tell where
// it is.
std::string installed_dir() {
    std::array<char, 4096> path{};
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return CONSOLE_LOCALEDIR;
    const std::string_view p(path.data(), static_cast<std::size_t>(n));
    const std::string here(p.substr(0, p.rfind('/') + 1));
    std::string installed = here + CONSOLE_LOCALEDIR_FROM_PROGRAM;
    struct stat st {};
    if (::stat(installed.c_str(), &st) != 0 && ::stat((here + "locale").c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode))
        return here + "locale";
    return installed;
}

} // namespace

void open() {
    std::setlocale(LC_MESSAGES, "");
    const char* dir = std::getenv("REELMATIK_LOCALEDIR");
    const std::string where = dir != nullptr && *dir != '\0' ? std::string(dir) : installed_dir();
    ::bindtextdomain(domain, where.c_str());
    ::bind_textdomain_codeset(domain, "UTF-8");
}

std::string tr(const char* english) { return harmless(::dgettext(domain, english), true); }

} // namespace console::words

// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/terminal/words.hpp"

#include <array>
#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>

#include <libintl.h>
#include <unistd.h>

namespace console::words {

namespace {

constexpr const char* domain = "reelmatik";

// The install prefix's locale directory, found from where the program is
// (CONSOLE_LOCALEDIR_FROM_PROGRAM is the way from its directory), so that a
// tree installed under any prefix, or packaged for another, finds its own;
// the configured directory when the program cannot tell where it is.
std::string installed_dir() {
    std::array<char, 4096> path{};
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return CONSOLE_LOCALEDIR;
    const std::string_view p(path.data(), static_cast<std::size_t>(n));
    return std::string(p.substr(0, p.rfind('/') + 1)) + CONSOLE_LOCALEDIR_FROM_PROGRAM;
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

std::string harmless(std::string_view text, bool lines, bool utf8) {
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

} // namespace console::words

// SPDX-License-Identifier: GPL-2.0-or-later
// The answers to --help and --version, in the GNU form and the user's
// language, the same on every host that takes a command line.
#pragma once

#include <string>
#include <string_view>

#include "console/arguments.hpp"
#include "console/words.hpp"

namespace console::words {

struct help_lines {
    bool files = true;     // the host takes --open and --save
    bool manual = true;    // the host installs the manual pages
    std::string_view bugs; // where to report bugs; empty: no such line
};

inline std::string help_text(const about& a, std::string_view name, const help_lines& h) {
    std::string s = filled(tr("Usage: %s [OPTION]\n"), name);
    s += tr(a.summary);
    s += "\n";
    if (h.files && a.file_options != nullptr) s += tr(a.file_options);
    s += tr("  -h, --help       display this help and exit\n"
            "      --version    output version information and exit\n"
            "\n");
    s += tr(a.details);
    s += "\n";
    if (h.manual) s += filled(tr("The manual: man 6 %s\n"), name);
    if (!h.bugs.empty()) s += filled(tr("Report bugs at: <%s>\n"), h.bugs);
    return s;
}

inline std::string version_text(std::string_view name, std::string_view version) {
    return std::string(name) + " (reelmatik) " + std::string(version) +
           "\n"
           "Copyright (C) 2026 reelmatik developers\n" +
           tr("License GPLv2+: GNU GPL version 2 or later <https://gnu.org/licenses/>.\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n");
}

} // namespace console::words

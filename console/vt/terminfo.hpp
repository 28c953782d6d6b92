// SPDX-License-Identifier: GPL-2.0-or-later
// What the system's terminfo entry for a terminal type says of colour and
// erasing, and the strings the renderer draws with (language.hpp), read
// through libtinfo.
#pragma once

#include <string>

#include "console/vt/language.hpp"

namespace console {

struct terminfo_entry {
    bool found = false;  // the system has an entry for the type
    int colors = 0;      // its `colors`; 0 where it has none
    bool direct = false; // 24-bit colour: the `RGB` or `Tc` capability
    bool bce = false;    // erases in the current background
    drawing_language language = ansi_language();
};

// The entry for `term`; not found for an empty type or one the system
// lacks. Reads the database only: nothing is written to the terminal.
terminfo_entry read_terminfo(const std::string& term);

} // namespace console

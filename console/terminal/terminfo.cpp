// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/terminal/terminfo.hpp"

#include <algorithm>

#include <unistd.h>

#include <curses.h>
#include <term.h>

namespace console {

namespace {

// libtinfo's names take non-const strings.
char* name(const char* s) { return const_cast<char*>(s); }

// `RGB` is a flag in most entries, a number or a string in a few.
bool has_rgb() {
    if (::tigetflag(name("RGB")) > 0 || ::tigetflag(name("Tc")) > 0) return true;
    if (::tigetnum(name("RGB")) > 0) return true;
    const char* s = ::tigetstr(name("RGB"));
    return s != nullptr && s != reinterpret_cast<char*>(-1);
}

} // namespace

terminfo_entry read_terminfo(const std::string& term) {
    terminfo_entry e;
    if (term.empty()) return e;
    int err = 0;
    // A descriptor that is no terminal: the entry is read, the terminal's
    // settings are neither read nor changed.
    if (::setupterm(term.c_str(), -1, &err) != OK) return e;
    e.found = true;
    e.colors = std::max(::tigetnum(name("colors")), 0);
    e.direct = has_rgb();
    e.bce = ::tigetflag(name("bce")) > 0;
    ::del_curterm(cur_term);
    cur_term = nullptr;
    return e;
}

} // namespace console

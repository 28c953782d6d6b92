// SPDX-License-Identifier: GPL-2.0-or-later
// The strings a terminal is drawn with: its terminfo entry's, as the
// terminal host reads them, or the ANSI ones where there is no entry. Plain
// values, with no libtinfo in them, so every host that renders can hold them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// A string of the entry with numeric parameters, kept as its literal pieces
// around the numbers, each number a parameter plus a fixed offset (`%i`).
// A string whose parameters do more than that (`%c`, a choice on the value)
// is not kept.
struct param_string {
    std::vector<std::string> pieces; // one more than the numbers; empty: none
    std::vector<int> slot;           // which parameter each number is
    std::vector<int> offset;         // what is added to it
    bool present() const { return !pieces.empty(); }
    void append(std::string& out, int p1, int p2 = 0) const;
    std::string operator()(int p1, int p2 = 0) const {
        std::string s;
        append(s, p1, p2);
        return s;
    }
};

// The strings the renderer draws with. Missing ones are empty; delays
// (`$<5>`) are left out, as no terminal emulator needs them.
struct drawing_language {
    std::string sgr0, bold, blink, civis, cnorm, el, ed, clear, home;
    std::string cr, cud1, cub1, cuf1, ind, bel, smacs, rmacs, enacs;
    param_string cup, hpa, vpa, cuf, cud, ech;
    // The repeat after its glyph: `rep` without its `%c`.
    param_string rep;
    int colors = 0;
    // setaf and setab for colours 0 to colors - 1 (256 at most).
    std::vector<std::string> setaf, setab;
    // The terminal's character for each DEC special graphics one (acsc).
    std::array<char, 128> acs{};
};

// What a terminal of the ANSI kind takes, for a type the system has no
// entry for.
drawing_language ansi_language();

// A capability's value with its delays left out.
std::string without_delays(std::string_view s);

} // namespace console

// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/vt/language.hpp"

namespace console {

// Slot 0 takes p1, any other slot p2; offset is indexed unchecked, so it must be as long as slot.
// The ANSI cup given 4 and 9 ends in 5;10H.
void param_string::append(std::string& out, int p1, int p2) const {
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        out += pieces[k];
        if (k < slot.size()) out += std::to_string((slot[k] == 0 ? p1 : p2) + offset[k]);
    }
}

std::string without_delays(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            const std::size_t end = s.find('>', i);
            // An opening with no closing > stays as text; otherwise i lands on the > and the
            // loop's own step passes it.
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

namespace {

param_string plain(std::string_view before, int slot, int offset, std::string_view after) {
    return {{std::string(before), std::string(after)}, {slot}, {offset}};
}

} // namespace

drawing_language ansi_language() {
    drawing_language l;
    l.sgr0 = "\x1b[0m", l.bold = "\x1b[1m", l.blink = "\x1b[5m", l.civis = "\x1b[?25l", l.cnorm = "\x1b[?25h";
    l.el = "\x1b[K", l.ed = "\x1b[J", l.clear = "\x1b[H\x1b[2J", l.home = "\x1b[H";
    l.cr = "\r", l.cud1 = "\n", l.cub1 = "\b", l.cuf1 = "\x1b[C", l.ind = "\n", l.bel = "\a";
    l.smacs = "\x1b(0", l.rmacs = "\x1b(B";
    l.cup = {{"\x1b[", ";", "H"}, {0, 1}, {1, 1}};
    l.hpa = plain("\x1b[", 0, 1, "G");
    l.vpa = plain("\x1b[", 0, 1, "d");
    l.cuf = plain("\x1b[", 0, 0, "C");
    l.cud = plain("\x1b[", 0, 0, "B");
    l.ech = plain("\x1b[", 0, 0, "X");
    // p2 counts the whole run, the glyph already written included: for a run of 6 the number sent
    // is 5.
    l.rep = plain("\x1b[", 1, -1, "b");
    l.colors = 16;
    for (int c = 0; c < 16; ++c) {
        // Colours 8 to 15 take the bright codes: 8 gives 90 here and 100 as background.
        l.setaf.push_back("\x1b[" + std::to_string(c < 8 ? 30 + c : 82 + c) + "m");
        l.setab.push_back("\x1b[" + std::to_string(c < 8 ? 40 + c : 92 + c) + "m");
    }
    for (const char c : std::string_view("`afgjklmnopqrstuvwxyz{|}~"))
        l.acs[static_cast<unsigned char>(c)] = c;
    return l;
}

} // namespace console

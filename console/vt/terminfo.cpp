// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/vt/terminfo.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <unistd.h>

#include <curses.h>
#include <term.h>

namespace console {

namespace {

// libtinfo's names take non-const strings.
char* name(const char* s) { return const_cast<char*>(s); }

bool has(const char* s) { return s != nullptr && s != reinterpret_cast<char*>(-1); }

std::string text(const char* cap) {
    const char* s = ::tigetstr(name(cap));
    return has(s) ? without_delays(s) : std::string();
}

// The entry's string with the parameters given, expanded by libtinfo.
std::string expanded(const char* s, long p1, long p2) { return without_delays(::tiparm(s, p1, p2)); }

// Values no capability holds as a literal, so that each number of the
// expansion that lies near one is that parameter.
constexpr long first_mark = 30011, second_mark = 40013, near = 3;

param_string template_of(const std::string& x) {
    param_string t;
    std::string piece;
    for (std::size_t i = 0; i < x.size();) {
        if (std::isdigit(static_cast<unsigned char>(x[i])) == 0) {
            piece += x[i++];
            continue;
        }
        std::size_t j = i;
        while (j < x.size() && std::isdigit(static_cast<unsigned char>(x[j])) != 0) ++j;
        const long v = std::strtol(x.substr(i, j - i).c_str(), nullptr, 10);
        if (std::labs(v - first_mark) <= near || std::labs(v - second_mark) <= near) {
            const bool second = std::labs(v - second_mark) <= near;
            t.pieces.push_back(piece);
            piece.clear();
            t.slot.push_back(second ? 1 : 0);
            t.offset.push_back(static_cast<int>(v - (second ? second_mark : first_mark)));
        } else {
            piece += x.substr(i, j - i);
        }
        i = j;
    }
    t.pieces.push_back(piece);
    return t;
}

// `lead` is the character a `%c` first parameter stands for (rep), or 0.
param_string compiled(const char* cap, char lead = 0) {
    const char* s = ::tigetstr(name(cap));
    if (!has(s)) return {};
    const long p1 = lead != 0 ? lead : first_mark;
    std::string x = expanded(s, p1, second_mark);
    if (lead != 0) {
        if (x.empty() || x[0] != lead) return {};
        x.erase(0, 1);
    }
    param_string t = template_of(x);
    // Held to a second expansion: a string that chooses on its values is
    // not what the template says.
    std::string check = expanded(s, lead != 0 ? lead : 7, 9);
    if (lead != 0) check.erase(0, 1);
    return t(7, 9) == check ? t : param_string{};
}

std::vector<std::string> colour_strings(const char* cap, int colors) {
    std::vector<std::string> v;
    const char* s = ::tigetstr(name(cap));
    if (!has(s)) return v;
    for (int c = 0; c < std::min(colors, 256); ++c) v.push_back(expanded(s, c, 0));
    return v;
}

std::array<char, 128> acs_map() {
    std::array<char, 128> m{};
    const std::string a = text("acsc");
    for (std::size_t i = 0; i + 1 < a.size(); i += 2)
        if (static_cast<unsigned char>(a[i]) < 128) m[static_cast<unsigned char>(a[i])] = a[i + 1];
    return m;
}

drawing_language language_of_entry(int colors) {
    drawing_language l;
    l.sgr0 = text("sgr0"), l.bold = text("bold"), l.blink = text("blink");
    l.civis = text("civis"), l.cnorm = text("cnorm");
    l.el = text("el"), l.ed = text("ed"), l.clear = text("clear"), l.home = text("home");
    l.cr = text("cr"), l.cud1 = text("cud1"), l.cub1 = text("cub1"), l.cuf1 = text("cuf1");
    l.ind = text("ind"), l.bel = text("bel");
    l.smacs = text("smacs"), l.rmacs = text("rmacs"), l.enacs = text("enacs");
    l.cup = compiled("cup"), l.hpa = compiled("hpa"), l.vpa = compiled("vpa");
    l.cuf = compiled("cuf"), l.cud = compiled("cud"), l.ech = compiled("ech");
    l.rep = compiled("rep", '!');
    l.colors = colors;
    l.setaf = colour_strings("setaf", colors);
    l.setab = colour_strings("setab", colors);
    l.acs = acs_map();
    return l;
}

// `RGB` is a flag in most entries, a number or a string in a few.
bool has_rgb() {
    if (::tigetflag(name("RGB")) > 0 || ::tigetflag(name("Tc")) > 0) return true;
    if (::tigetnum(name("RGB")) > 0) return true;
    return has(::tigetstr(name("RGB")));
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
    e.language = language_of_entry(e.colors);
    ::del_curterm(cur_term);
    cur_term = nullptr;
    return e;
}

} // namespace console

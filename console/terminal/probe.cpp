// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/terminal/probe.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace console::probe {

namespace {

// What the emulators of a family of terminal types are known to do. A row
// names the type or its first letters ("rxvt" for "rxvt-unicode"); a short
// name takes a whole word only (st, its "st-256color", but not "stterm").
struct family {
    std::string_view name;
    bool mouse;            // reports the mouse the xterm way
    bool erases_in_colour; // erases in the current background
    asking about_itself;   // how far it may be asked about itself
    bool multiplexer;      // tmux or GNU screen: it repeats nothing past ASCII
};

// clang-format off
constexpr std::array<family, 19> families = {{
    // name        mouse  erases about_itself     multiplexer
    {"xterm",      true,  true,  asking::all,     false},
    {"screen",     true,  false, asking::type,    true},
    {"tmux",       true,  true,  asking::all,     true},
    {"rxvt",       true,  true,  asking::all,     false},
    {"alacritty",  true,  true,  asking::all,     false},
    {"kitty",      true,  true,  asking::all,     false},
    {"foot",       true,  true,  asking::all,     false},
    {"wezterm",    true,  true,  asking::all,     false},
    {"st",         true,  true,  asking::all,     false},
    {"konsole",    true,  false, asking::all,     false},
    {"gnome",      true,  true,  asking::all,     false},
    {"vte",        true,  true,  asking::all,     false},
    {"putty",      true,  false, asking::all,     false},
    {"mintty",     true,  false, asking::all,     false},
    {"iterm",      true,  false, asking::all,     false},
    {"contour",    true,  false, asking::all,     false},
    {"ghostty",    true,  false, asking::all,     false},
    {"mlterm",     false, false, asking::all,     false},
    {"linux",      false, true,  asking::nothing, false},
}};
// clang-format on

bool of_family(std::string_view term, const family& f) {
    if (!term.starts_with(f.name)) return false;
    if (f.name.size() > 2) return true;
    const std::string_view rest = term.substr(f.name.size());
    return rest.empty() || rest.starts_with('-') || rest.starts_with('.');
}

// The family of a type; an unknown type is asked nothing and said to do nothing.
family family_of(std::string_view term) {
    for (const family& f : families)
        if (of_family(term, f)) return f;
    return {term, false, false, asking::nothing, false};
}

bool erases_in_colour(std::string_view term) { return family_of(term).erases_in_colour; }

// Inside tmux or GNU screen the outer emulator's names are still in the
// environment, but the multiplexer is the terminal: tmux repeats only an
// ASCII character (a repeat after a full block is dropped), screen nothing.
bool repeats(std::string_view term, const emulator_names& n) {
    if (!n.tmux.empty() || family_of(term).multiplexer) return false;
    if (!erases_in_colour(term)) return false;
    const bool vte = !n.vte_version.empty() && n.vte_version.size() <= 6 &&
                     n.vte_version.find_first_not_of("0123456789") == std::string_view::npos &&
                     std::stoi(std::string(n.vte_version)) >= 5200;
    return term.starts_with("foot") || vte || !n.kitty.empty() || !n.alacritty.empty() || !n.wezterm.empty();
}

} // namespace

colour_depth depth_for(const terminfo_entry& entry, std::string_view colorterm, std::string_view term) {
    if (entry.direct || entry.colors >= 1 << 24) return colour_depth::truecolor;
    if (colorterm == "truecolor" || colorterm == "24bit") return colour_depth::truecolor;
    if (entry.found) return entry.colors >= 256 ? colour_depth::palette256 : colour_depth::ansi16;
    if (term.find("256color") != std::string_view::npos) return colour_depth::palette256;
    return colour_depth::ansi16;
}

capabilities capabilities_for(std::string_view term, const emulator_names& names,
                              const terminfo_entry& entry) {
    const bool multiplexed = !names.tmux.empty() || !names.sty.empty();
    const bool other_emulator = !names.vte_version.empty() || !names.kitty.empty() ||
                                !names.alacritty.empty() || !names.wezterm.empty();
    const bool xterm_itself =
        !names.xterm.empty() && term.starts_with("xterm") && !multiplexed && !other_emulator;
    return {entry.found ? entry.bce : erases_in_colour(term), repeats(term, names), xterm_itself};
}

std::string terminal_questions(asking how) {
    return how == asking::nothing ? std::string() : "\x1b[>c\x1b[>0q";
}

bool embedded(const emulator_names& n) { return !n.editor.empty() || !n.tmux.empty() || !n.sty.empty(); }

emulator_names own_names(const emulator_names& n) {
    if (!embedded(n)) return n;
    emulator_names own;
    own.tmux = n.tmux;
    own.sty = n.sty;
    own.editor = n.editor;
    return own;
}

namespace {

// What a terminal that names itself in its answers is known to take beyond
// its terminfo entry: the one table of the extensions the programs use. A
// row is found by XTVERSION's text, or by DA2's first number (and its
// second, where others share the first).
struct answered_family {
    std::string_view family;
    std::string_view version; // XTVERSION's text begins so; "": not told by it
    int type;                 // DA2's first number; -1: not told by it
    int type_version;         // DA2's second number; -1: any
    bool mode_query;          // answers DECRQM
    bool colour_query;        // answers DECRQSS of SGR and XTGETTCAP
    bool double_width_lines;  // draws DEC double-width lines
    bool repeat;              // REP repeats any glyph
    bool size_request;        // its window takes the size asked (CSI 8 t)
};

// zutty (DA2 64), qterminal and cool-retro-term (0;115) answer DA2 but know
// neither DECRQM nor DECRQSS: they print the questions' last letters. They
// name no family here, and are asked nothing more.
// clang-format off
constexpr std::array<answered_family, 11> answered_families = {{
    // family      version     type ver  modes  colour double repeat size
    {"xterm",      "XTerm(",   41,  -1,  true,  true,  true,  false, true},
    {"mlterm",     "mlterm(",  24,  -1,  true,  true,  true,  false, true},
    {"libvterm",   "",         0,   100, true,  true,  false, false, false}, // Neovim's, Vim's terminal
    {"vte",        "",         65,  -1,  true,  false, false, true,  false},
    {"kitty",      "kitty(",   -1,  -1,  true,  true,  false, true,  false},
    {"foot",       "foot(",    -1,  -1,  true,  true,  false, true,  false},
    {"wezterm",    "WezTerm ", -1,  -1,  true,  true,  false, true,  false},
    {"konsole",    "Konsole ", -1,  -1,  false, false, false, false, false},
    {"rxvt",       "",         85,  -1,  false, false, false, false, true},
    {"tmux",       "tmux ",    84,  -1,  false, false, false, false, false},
    {"screen",     "",         83,  -1,  false, false, false, false, false},
}};
// clang-format on

bool names_itself(const terminal_answers& a) { return a.version.has_value() || a.secondary.has_value(); }

const answered_family* named(const terminal_answers& a) {
    for (const answered_family& f : answered_families)
        if (a.version && !f.version.empty() && a.version->starts_with(f.version)) return &f;
    for (const answered_family& f : answered_families)
        if (a.secondary && f.type == *a.secondary &&
            (f.type_version < 0 || f.type_version == a.secondary_version.value_or(-1)))
            return &f;
    return nullptr;
}

constexpr std::string_view colour_questions =
    "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m"
    "\x1bP+q636f6c6f7273\x1b\\\x1bP+q524742\x1b\\"; // colors, RGB (hex)

} // namespace

std::string_view family_answered(const terminal_answers& a) {
    const answered_family* f = named(a);
    return f != nullptr ? f->family : std::string_view();
}

std::string further_questions(const terminal_description& d, const terminal_answers& a,
                              const emulator_names& names, asking how, bool mouse) {
    const answered_family* f = named(a);
    if (f == nullptr) return {};
    std::string q;
    if (f->colour_query && how == asking::all && d.depth != colour_depth::truecolor && names.editor.empty())
        q += colour_questions;
    if (f->mode_query && mouse) q += mouse_question;
    return q;
}

bool takes_size_request(std::string_view term, const terminal_answers& a) {
    if (const answered_family* f = named(a)) return f->size_request;
    return !names_itself(a) && family_of(term).mouse;
}

namespace {

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

colour_depth answered_depth(const terminal_answers& a) {
    const std::string s = a.status.value_or("");
    if (contains(s, "38:2::1:2:3") || contains(s, "38:2:1:2:3") || contains(s, "38;2;1;2;3") || a.rgb ||
        a.colors.value_or(0) >= 1 << 24)
        return colour_depth::truecolor;
    if (contains(s, "38;5;") || contains(s, "38:5:") || a.colors.value_or(0) >= 256)
        return colour_depth::palette256;
    return colour_depth::ansi16;
}

} // namespace

terminal_description refined(terminal_description d, const terminal_answers& a, const emulator_names& names,
                             std::string_view term, const terminfo_entry& entry) {
    d.depth = std::max(d.depth, answered_depth(a));
    if (const answered_family* f = named(a)) {
        d.caps.double_width_lines = f->double_width_lines && names.editor.empty();
        d.caps.repeat = f->repeat;
    } else if (names_itself(a)) {
        // A name not known here: the environment's names are another
        // terminal's (the one this one was started from).
        d.caps.double_width_lines = false;
        d.caps.repeat = false;
    } else {
        const capabilities by_names = capabilities_for(term, own_names(names), entry);
        d.caps.double_width_lines = by_names.double_width_lines;
        d.caps.repeat = by_names.repeat;
    }
    return d;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// XTGETTCAP names and values come hex-encoded; empty for a bad one.
std::string from_hex(std::string_view h) {
    std::string out;
    if (h.size() % 2 != 0) return {};
    for (std::size_t i = 0; i < h.size(); i += 2) {
        const int hi = hex_digit(h[i]), lo = hex_digit(h[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

void take_capability(terminal_answers& a, std::string_view text) {
    const std::size_t eq = text.find('=');
    const std::string name = from_hex(text.substr(0, eq));
    const std::string value = eq == std::string_view::npos ? std::string() : from_hex(text.substr(eq + 1));
    if (name == "RGB") a.rgb = true;
    if (name == "colors" && !value.empty() && value.size() <= 9 &&
        value.find_first_not_of("0123456789") == std::string::npos)
        a.colors = std::stoi(value);
}

} // namespace

void take_answer(terminal_answers& a, const input_event& reply) {
    if (reply.type != input_event::kind::reply) return;
    switch (reply.reply) {
    case reply_kind::status_string:
        if (reply.value == 1) a.status = std::string(reply.text);
        break;
    case reply_kind::capability:
        if (reply.value == 1) take_capability(a, reply.text);
        break;
    case reply_kind::secondary_attributes:
        if (!reply.numbers.empty()) a.secondary = reply.numbers[0];
        if (reply.numbers.size() > 1) a.secondary_version = reply.numbers[1];
        break;
    case reply_kind::primary_attributes: a.attributes = true; break;
    case reply_kind::version: a.version = std::string(reply.text); break;
    default: break;
    }
}

asking may_ask_about_itself(std::string_view term, const emulator_names& names) {
    const asking how = family_of(term).about_itself;
    return how == asking::all && !names.sty.empty() ? asking::type : how;
}

terminal_description describe(std::string_view term, std::string_view colorterm, const emulator_names& names,
                              const terminfo_entry& entry, std::string_view codeset) {
    const emulator_names own = own_names(names);
    capabilities caps = capabilities_for(term, own, entry);
    caps.double_width_lines = false;
    caps.repeat = false;
    return {depth_for(entry, embedded(names) ? std::string_view() : colorterm, term),
            caps,
            glyphs_for(codeset),
            {},
            entry.language};
}

bool may_ask(std::string_view term) { return !term.empty() && term != "dumb"; }

bool reports_mouse(std::string_view term) { return family_of(term).mouse; }

} // namespace console::probe

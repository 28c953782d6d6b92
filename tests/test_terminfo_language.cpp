// SPDX-License-Identifier: GPL-2.0-or-later
// The renderer speaks each terminal's own terminfo entry: for each entry
// Debian ships, a strict reader built from that entry's capabilities (each
// string expanded by libtinfo over its parameters) takes every sequence
// the renderer sends, and nothing beyond the entry but the extensions the
// terminal's description grants.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "console/headless/host.hpp"
#include "console/terminal/probe.hpp"
#include "console/vt/render.hpp"

#include <curses.h> // last: its macros would rename the console's functions
#include <term.h>
#undef cursor_visible // a capability name in term.h, a frame member here

namespace reelmatik {
void main();
}
namespace cizim {
void main();
}

namespace con = console;

namespace {

// Every string the entry can send, with its delays left out; parametrised
// ones over the values a screen of up to 200x60 and 256 colours needs.
std::set<std::string> sayable(const std::string& term, std::string& missing) {
    std::set<std::string> all;
    int err = 0;
    if (::setupterm(term.c_str(), -1, &err) != OK) return all;
    const auto get = [](const char* n) {
        const char* s = ::tigetstr(const_cast<char*>(n));
        return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
    };
    for (int i = 0; strnames[i] != nullptr; ++i)
        if (const char* s = get(strnames[i]); s != nullptr && std::string(s).find('%') == std::string::npos)
            all.insert(con::without_delays(s));
    const auto over = [&](const char* n, int lo, int hi) {
        if (const char* s = get(n))
            for (int v = lo; v <= hi; ++v) all.insert(con::without_delays(::tiparm(s, v)));
    };
    over("hpa", 0, 199), over("vpa", 0, 59), over("cuf", 1, 200), over("cud", 1, 60), over("ech", 1, 200);
    over("setaf", 0, 255), over("setab", 0, 255);
    if (const char* s = get("cup"))
        for (int r = 0; r < 60; ++r)
            for (int c = 0; c < 200; ++c) all.insert(con::without_delays(::tiparm(s, r, c)));
    if (const char* s = get("rep"))
        for (int n = 2; n <= 200; ++n) all.insert(con::without_delays(::tiparm(s, '!', n)).substr(1));
    if (get("cup") == nullptr) missing = "cup";
    ::del_curterm(cur_term);
    cur_term = nullptr;
    return all;
}

// An SGR that is several of the entry's SGRs with their parameters joined.
bool joined_sgr(const std::set<std::string>& ok, const std::string& seq) {
    if (seq.size() < 3 || seq.compare(0, 2, "\x1b[") != 0 || seq.back() != 'm') return false;
    std::vector<std::string> p{""};
    for (const char c : seq.substr(2, seq.size() - 3)) c == ';' ? p.push_back("") : void(p.back() += c);
    std::vector<bool> reach(p.size() + 1);
    reach[0] = true;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (!reach[i]) continue;
        std::string s = "\x1b[";
        for (std::size_t j = i; j < p.size(); ++j) {
            s += (j > i ? ";" : "") + p[j];
            if (ok.count(s + "m") != 0) reach[j + 1] = true;
        }
    }
    return reach[p.size()];
}

// The end of the control sequence at `i` (ESC [ ... final), or `i`.
std::size_t csi_end(const std::string& out, std::size_t i) {
    if (out.compare(i, 2, "\x1b[") != 0) return i;
    std::size_t j = i + 2;
    while (j < out.size() && (out[j] < 0x40 || out[j] > 0x7e)) ++j;
    return j < out.size() ? j + 1 : i;
}

// Pictures that use every glyph and colour, blocks and blinking among
// them; then most cells changed, a notice on a small terminal, the
// 40-column mode, and the way out.
std::string everything(con::renderer& r) {
    std::string out;
    std::vector<con::cell> cells(80 * 25);
    con::frame f;
    f.cells = cells;
    const auto draw = [&](int cols, con::shape size) {
        f.cols = cols;
        r.render(f, size, out);
    };
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = {static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i * 7 / 3 % 256)};
    draw(80, {80, 25});
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = {static_cast<std::uint8_t>(i % 3 == 0   ? 0xDB
                                              : i % 5 == 0 ? 0xCD
                                                           : ' '),
                    static_cast<std::uint8_t>(i / 80 * 16 + i % 13)};
    f.bells = 1;
    draw(80, {80, 25});
    f.bells = 0;
    draw(80, {60, 20});
    draw(40, {80, 25});
    f.cursor_visible = true;
    draw(80, {90, 30});
    r.restore(out);
    return out;
}

bool extension(const con::terminal_description& d, const std::string& e) {
    return d.caps.double_width_lines && (e == "\x1b#6" || e == "\x1b#5");
}

// Where the output first stops being text and strings of the entry (or an
// extension the description grants): each control byte and sequence must
// begin one of them. npos when it reads to the end.
std::size_t first_foreign(const std::string& out, const std::set<std::string>& ok,
                          const con::terminal_description& d) {
    std::vector<bool> reach(out.size() + 1);
    reach[0] = true;
    std::size_t last = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!reach[i]) continue;
        last = i;
        const auto b = static_cast<unsigned char>(out[i]);
        if (b >= 0x20 && b != 0x7f) reach[i + 1] = true; // text
        for (std::size_t n = 1; n <= 24 && i + n <= out.size(); ++n)
            if (ok.count(out.substr(i, n)) != 0) reach[i + n] = true;
        if (const std::size_t e = csi_end(out, i); e > i && joined_sgr(ok, out.substr(i, e - i)))
            reach[e] = true;
        if (out.compare(i, 3, "\x1b#6") == 0 || out.compare(i, 3, "\x1b#5") == 0)
            if (extension(d, out.substr(i, 3))) reach[i + 3] = true;
        if (const std::size_t e = csi_end(out, i); e > i && extension(d, out.substr(i, e - i)))
            reach[e] = true;
    }
    return reach[out.size()] ? std::string::npos : last;
}

} // namespace

TEST(TerminfoLanguage, EveryByteIsTheEntrysOwnOrAGrantedExtension) {
    for (const char* term : {"xterm-256color", "xterm", "vt100", "vt220", "linux", "screen", "tmux-256color",
                             "eterm-color", "xterm-16color"}) {
        SCOPED_TRACE(term);
        const con::terminfo_entry entry = con::read_terminfo(term);
        ASSERT_TRUE(entry.found) << "ncurses-base and ncurses-term have it";
        std::string missing;
        const std::set<std::string> ok = sayable(term, missing);
        ASSERT_EQ(missing, "");
        const con::terminal_description d = con::probe::describe(term, "", {}, entry, "UTF-8");
        con::renderer r(d);
        const std::string out = everything(r);
        const std::size_t at = first_foreign(out, ok, d);
        EXPECT_EQ(at, std::string::npos)
            << testing::PrintToString(out.substr(at == std::string::npos ? 0 : at, 24));
    }
}

// The frames the programs themselves show: the game's opening, play screen,
// a spin and the help page; the drawing program's screen and a stroke.
std::vector<con::headless_host::kept_frame> programs_frames() {
    std::vector<con::headless_host::kept_frame> all;
    {
        con::headless_host::options o;
        o.keep_frames = true;
        con::headless_host h(o);
        h.input_at(7'000, std::string(con::term::down));
        h.input_at(7'100, std::string(con::term::enter));
        h.input_at(12'000, "x");
        h.input_at(12'100, std::string(con::term::down) + std::string(con::term::down));
        h.input_at(12'200, std::string(con::term::enter));
        con::run(h, reelmatik::main);
        all = h.kept_frames();
    }
    con::headless_host::options o;
    o.keep_frames = true;
    o.size = {80, 50};
    con::headless_host h(o);
    for (std::uint64_t pass = 1; pass <= 12; ++pass)
        h.input_after_call(3, pass,
                           pass == 1 ? con::term::sgr_press(0, 20, 20)
                                     : con::term::sgr_move(20 + static_cast<int>(pass), 20, 0));
    con::run(h, cizim::main);
    for (const auto& k : h.kept_frames()) all.push_back(k);
    return all;
}

TEST(TerminfoLanguage, TheProgramsOwnFramesToo) {
    const auto frames = programs_frames();
    ASSERT_GT(frames.size(), 100U);
    for (const char* term : {"xterm-256color", "vt100", "linux", "screen", "eterm-color", "xterm-16color"}) {
        SCOPED_TRACE(term);
        std::string missing;
        const std::set<std::string> ok = sayable(term, missing);
        const con::terminal_description d =
            con::probe::describe(term, "", {}, con::read_terminfo(term), "UTF-8");
        con::renderer r(d);
        std::string out;
        for (const auto& k : frames) {
            con::frame f;
            f.cols = k.cols, f.rows = k.rows, f.cells = k.cells, f.cursor_visible = k.cursor_visible;
            f.mouse_visible = k.mouse_visible, f.mouse_x = k.mouse_x, f.mouse_y = k.mouse_y;
            r.render(f, {80, 50}, out);
        }
        r.restore(out);
        const std::size_t at = first_foreign(out, ok, d);
        EXPECT_EQ(at, std::string::npos)
            << testing::PrintToString(out.substr(at == std::string::npos ? 0 : at, 24));
    }
}

// The reader is strict: xterm's sequences written in the code (the ANSI
// language) are refused for Emacs's terminal.
TEST(TerminfoLanguage, TheReaderRefusesWhatTheEntryLacks) {
    std::string missing;
    const std::set<std::string> ok = sayable("eterm-color", missing);
    con::terminal_description d =
        con::probe::describe("eterm-color", "", {}, con::read_terminfo("eterm-color"), "UTF-8");
    d.language = con::ansi_language();
    con::renderer r(d);
    EXPECT_NE(first_foreign(everything(r), ok, d), std::string::npos);
}

// Emacs's terminal (eterm-color) has no hpa, no ech and eight colours: the
// renderer places by cup, writes blanks, and shows a bright colour in bold.
TEST(TerminfoLanguage, WhatAnEntryLacksIsDoneThePlainerWay) {
    const con::terminfo_entry entry = con::read_terminfo("eterm-color");
    con::renderer r(con::probe::describe("eterm-color", "", {}, entry, "UTF-8"));
    std::vector<con::cell> cells(80 * 25);
    con::frame f;
    f.cells = cells;
    std::string out;
    r.render(f, {80, 25}, out);
    out.clear();
    for (int x = 10; x < 40; ++x) cells[static_cast<std::size_t>(4 * 80 + x)] = {'a', 0x0E};
    for (int x = 50; x < 70; ++x) cells[static_cast<std::size_t>(4 * 80 + x)] = {' ', 0x10};
    cells[9 * 80 + 60] = {'b', 0x07};
    r.render(f, {80, 25}, out);
    EXPECT_EQ(out.find('G'), std::string::npos) << testing::PrintToString(out);
    EXPECT_EQ(out.find('X'), std::string::npos) << testing::PrintToString(out);
    EXPECT_EQ(out.find("\x1b[93"), std::string::npos) << testing::PrintToString(out);
    EXPECT_NE(out.find("\x1b[33;1m"), std::string::npos)
        << testing::PrintToString(out); // yellow: brown in bold
    EXPECT_NE(out.find("\x1b[5;11H"), std::string::npos) << testing::PrintToString(out);
    EXPECT_NE(out.find(std::string(20, ' ')), std::string::npos) << testing::PrintToString(out);
    EXPECT_EQ(out.find("?25"), std::string::npos) << "eterm-color has no civis: the cursor is left as it is";
}

// TERM=dumb cannot place the cursor: its entry has no cup, which the
// programs refuse.
TEST(TerminfoLanguage, DumbHasNoCursorAddressing) {
    const con::terminfo_entry dumb = con::read_terminfo("dumb");
    ASSERT_TRUE(dumb.found);
    EXPECT_FALSE(dumb.language.cup.present());
}

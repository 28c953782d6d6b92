// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal host in pseudo-terminals the tests open: raw mode while a
// program runs and the settings back after it, the colour depth, the mouse
// question and its answers, resizes, stops, signals and the not-a-terminal
// exit. The decisions it takes from strings are held to tables first.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "console/console.hpp"
#include "console/entry.hpp"
#include "console/terminal/probe.hpp"
#include "pty_util.hpp"

using namespace cp857::literals;
namespace con = console;
namespace probe = console::probe;

namespace {

// The last bytes after a program on `rows` rows, in xterm's terminfo
// strings: colours reset, cursor shown, the prompt below the picture. The
// line feed goes out as it is: no carriage return is added to it.
// The entries' sgr0 and cnorm differ: the Linux console's, a VT100's (no
// cnorm: the cursor was never hidden), the ANSI ones where there is no TERM.
std::string restored(int rows, std::string_view term = "xterm") {
    const std::string place = "\x1b[" + std::to_string(rows) + ";1H\r\n";
    if (term == "linux") return "\x1b[m\x0f\x1b[?25h\x1b[?0c" + place;
    if (term == "vt100") return "\x1b[m\x0f" + place;
    if (term.empty()) return "\x1b[0m\x1b[?25h" + place;
    return "\x1b(B\x1b[m\x1b[?12l\x1b[?25h" + place;
}
constexpr std::string_view mouse_modes_off = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

bool ends_with(const std::string& s, std::string_view tail) {
    // The size test has to come first: with a tail longer than s the unsigned subtraction would
    // wrap to a huge position and compare would throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The last bytes written, escape shown as \e, for failure messages.
std::string tail(const std::string& s) {
    std::string out;
    // At most the last 60 bytes are kept; a shorter string is taken whole from position 0, which
    // also avoids the unsigned wrap of size() - 60.
    for (const char c : s.substr(s.size() > 60 ? s.size() - 60 : 0))
        out += c == '\x1b' ? std::string("\\e") : std::string(1, c);
    return out;
}

bool same_settings(const termios& a, const termios& b) {
    // Only the flag words and the two control characters that govern non-canonical reads are
    // compared. A change to the line speed or to another entry of c_cc would pass unnoticed.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

bool raw(const termios& t) {
    // No carriage return added to a line feed while the program draws.
    return (t.c_lflag & (ECHO | ICANON)) == 0 && (t.c_lflag & ISIG) != 0 &&
           (t.c_iflag & (ICRNL | IXON)) == 0 && (t.c_oflag & ONLCR) == 0;
}

// --- the programs the child runs ---------------------------------------------

void greet() {
    con::textmode(3);
    con::textcolor(14);
    con::textbackground(1);
    con::cprintf("merhaba"_cp);
    // The blocking read holds the program still while the test inspects the terminal settings. The
    // key's code is then printed, so the test can find it in the output.
    const int k = con::getch();
    con::cprintf(" %d"_cp, k);
}

void wait_forever() {
    con::textmode(3);
    con::cprintf("bekliyor"_cp);
    // There is no way out of this loop from inside: the tests end the program with a signal or by
    // closing the terminal.
    for (;;) con::getch();
}

void ask_for_mouse() {
    con::textmode(64);
    // Function 0 of the DOS mouse interrupt, a reset, leaves 0xFFFF in ax when a mouse is there.
    // Without one the program returns before reading any key, and the test expects exit status 1.
    if (con::int33({0, 0, 0, 0}).ax != 0xFFFF) {
        con::cprintf("fare yok"_cp);
        return;
    }
    con::cprintf("fare var"_cp);
    const int k = con::getch();
    // kbhit runs after the one expected key was taken, so it shows whether bytes of the terminal's
    // answer leaked into the keyboard queue. A typed k and nothing else prints " 107 0".
    con::cprintf(" %d %d"_cp, k, con::kbhit());
}

// Each key's code as it comes, on standard error, until a q.
void print_keys() {
    con::textmode(3);
    con::cprintf("hazir"_cp);
    for (int k = 0; k != 'q';) {
        k = con::getch();
        std::fprintf(stderr, " %d", k);
    }
}

void throw_midway() {
    con::textmode(3);
    // The test looks for this text in the output, so what was drawn before the throw must reach
    // the terminal even though the program never ends normally.
    con::cprintf("bekliyor"_cp);
    con::delay(1);
    throw std::runtime_error("midway");
}

// A first small picture, the round of questions answered meanwhile, then
// a large one of 23 long rows, each in a colour of its own where `coloured`.
void large_picture(bool coloured) {
    con::textmode(3);
    con::cprintf("a"_cp);
    con::delay(700);
    for (int y = 2; y <= 24; ++y) {
        con::gotoxy(1, y);
        if (coloured) con::textcolor(1 + y % 15);
        con::cprintf("%d: bu satir uzun bir satirdir, ekrani dolduran buyuk resmin bir parcasi"_cp, y);
    }
}

// A large picture, then three small steps and a last picture drawn while
// the terminal has not yet said it showed the large one.
void steps_after_a_large_picture() {
    large_picture(true);
    con::delay(100);
    for (int i = 1; i <= 3; ++i) {
        con::gotoxy(1, 25);
        con::cprintf("kare %d"_cp, i);
        con::delay(100);
    }
    con::gotoxy(1, 25);
    con::cprintf("son"_cp);
    con::getch();
}

// A large picture, and a last one drawn after it, and the end.
void ends_after_a_large_picture() {
    large_picture(false);
    con::delay(10);
    con::gotoxy(1, 25);
    con::cprintf("son"_cp);
}

// The int returned becomes the child's exit status in the tests below: 0 after a normal run, 2
// where there is no terminal.
int run(void (*program)()) { return con::run_on_terminal(program); }

} // namespace

// --- decisions from strings ---------------------------------------------------

// The terminfo entry first (its 24-bit flags or colour count), COLORTERM
// where it says more, and the type's name only where there is no entry.
TEST(TerminalProbe, ColourDepthFromTheEntryThenTheEnvironment) {
    using con::colour_depth;
    const con::terminfo_entry none{};
    // 0x1000000 is 2 to the power 24, so here the colour count alone says 24-bit. In rgb_flag the
    // count is only 256 and the third value says it instead; the fourth is bce.
    const con::terminfo_entry direct{true, 0x1000000, false, true}; // xterm-direct
    const con::terminfo_entry rgb_flag{true, 256, true, true};
    const con::terminfo_entry colours256{true, 256, false, true};
    const con::terminfo_entry colours8{true, 8, false, true};
    struct row {
        con::terminfo_entry entry;
        const char* colorterm;
        const char* term;
        colour_depth depth;
    };
    // Rows come in pairs that differ in one input. With colours8 the name foo-256color still gives
    // ansi16, while with no entry tmux-256color gives palette256. A COLORTERM of "yes" changes
    // nothing in either case; only "truecolor" and "24bit" raise the depth here.
    const row table[] = {
        {direct, "", "xterm-direct", colour_depth::truecolor},
        {rgb_flag, "", "xterm-256color", colour_depth::truecolor},
        {colours256, "truecolor", "xterm-256color", colour_depth::truecolor},
        {colours8, "24bit", "xterm", colour_depth::truecolor},
        {colours256, "", "xterm-256color", colour_depth::palette256},
        {colours8, "", "xterm", colour_depth::ansi16},
        {colours8, "", "mlterm", colour_depth::ansi16},
        {colours8, "yes", "foo-256color", colour_depth::ansi16}, // the entry, not the name
        {none, "truecolor", "xterm", colour_depth::truecolor},
        {none, "", "xterm-256color", colour_depth::palette256},
        {none, "", "screen-256color", colour_depth::palette256},
        {none, "yes", "tmux-256color", colour_depth::palette256},
        {none, "", "xterm", colour_depth::ansi16},
        {none, "", "linux", colour_depth::ansi16},
        {none, "", "", colour_depth::ansi16},
    };
    for (const row& t : table)
        EXPECT_EQ(probe::depth_for(t.entry, t.colorterm, t.term), t.depth) << t.colorterm << " " << t.term;
}

namespace {

// What a terminal said in the round, as the answers recorded from real
// terminals give it.
struct said {
    int type = -1, type_version = -1; // DA2's first two numbers; -1: no DA2
    const char* version = nullptr;    // XTVERSION's text
    const char* status = nullptr;     // DECRQSS of SGR after the 24-bit colour
    bool attributes = true;           // the device attributes came
};

probe::terminal_answers answers_of(const said& s) {
    probe::terminal_answers a;
    if (s.type >= 0) a.secondary = s.type;
    if (s.type_version >= 0) a.secondary_version = s.type_version;
    if (s.version != nullptr) a.version = s.version;
    if (s.status != nullptr) a.status = s.status;
    a.attributes = s.attributes;
    return a;
}

constexpr said xterm_379{41, 379, "XTerm(379)"};
constexpr said libvterm{0, 100};
constexpr said zutty{64, 0};
constexpr said qterminal{0, 115};
constexpr said konsole{1, 115, "Konsole 22.12.3"};
constexpr said tmux{84, 0, "tmux 3.3a"};
constexpr said screen{83, 40900};
constexpr said mlterm{24, 279};
constexpr said vte{65, 6800};
constexpr said kitty{1, 4000, "kitty(0.26.5)"};
constexpr said attributes_only{};
constexpr said silent{-1, -1, nullptr, nullptr, false};

const char* const colour_read_back = "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";

} // namespace

// The first questions are the harmless ones, DA2 and XTVERSION, wherever a
// terminal may be asked at all; what comes after them goes only to a
// family whose answers show it answers them: DECRQM in a program that asks
// about the mouse, the colour read back where 24-bit colour is not known
// already, never to an editor's terminal (its picture need not show the
// colour its terminal holds), nor a DCS string to GNU screen.
TEST(TerminalProbe, FurtherQuestionsOnlyForAFamilyThatAnswersThem) {
    using enum probe::asking;
    constexpr auto c24 = con::colour_depth::truecolor, c256 = con::colour_depth::palette256;
    const probe::emulator_names in_neovim{.xterm = "XTerm(379)", .editor = "/tmp/nvim.1000/0"};
    struct row {
        const char* name;
        said answers;
        con::colour_depth depth;
        probe::emulator_names names;
        probe::asking how;
        const char* family;
        bool mode, colour;
    };
    // clang-format off
    const row table[] = {
        {"xterm 379",                 xterm_379,       c256, {},        all,  "xterm",    true,  true},
        {"xterm, 24-bit known",       xterm_379,       c24,  {},        all,  "xterm",    true,  false},
        {"xterm under a screen TERM", xterm_379,       c256, {},        type, "xterm",    true,  false},
        {"libvterm",                  libvterm,        c256, {},        all,  "libvterm", true,  true},
        {"Neovim 0.7",                libvterm,        c256, in_neovim, all,  "libvterm", true,  false},
        {"mlterm 3.9",                mlterm,          c256, {},        all,  "mlterm",   true,  true},
        {"zutty 0.14",                zutty,           c256, {},        all,  "",         false, false},
        {"qterminal 1.2",             qterminal,       c256, {},        all,  "",         false, false},
        {"Konsole 22.12",             konsole,         c256, {},        all,  "konsole",  false, false},
        {"tmux 3.3a",                 tmux,            c256, {},        all,  "tmux",     false, false},
        {"GNU screen 4.09",           screen,          c256, {},        type, "screen",   false, false},
        {"kitty",                     kitty,           c256, {},        all,  "kitty",    true,  true},
        {"the device attributes only", attributes_only, c256, {},       all,  "",         false, false},
        {"silent",                    silent,          c256, {},        all,  "",         false, false},
    };
    // clang-format on
    for (const row& t : table) {
        SCOPED_TRACE(t.name);
        const probe::terminal_answers a = answers_of(t.answers);
        EXPECT_EQ(probe::family_answered(a), t.family);
        const std::string q = probe::further_questions({t.depth}, a, t.names, t.how, true);
        EXPECT_EQ(q.find(con::mouse_question) != std::string::npos, t.mode);
        EXPECT_EQ(q.find(colour_read_back) != std::string::npos, t.colour);
        EXPECT_EQ(q.find("\x1bP+q636f6c6f7273\x1b\\\x1bP+q524742\x1b\\") != std::string::npos, t.colour);
        EXPECT_EQ(probe::further_questions({t.depth}, a, t.names, t.how, false).find(con::mouse_question),
                  std::string::npos)
            << "a program without the mouse does not ask about it";
    }
}

// The terminal's answers over the variables it inherited: inside an editor
// or a multiplexer the outer emulator's names and COLORTERM are another
// terminal's; a terminal that names itself is taken for what it names (an
// unknown name: no extension); only where it names nothing does the
// environment's word stand. The colours the answers show raise the entry's,
// never lower them.
TEST(TerminalProbe, TheTerminalsAnswersOverInheritedVariables) {
    using con::colour_depth;
    constexpr auto c24 = colour_depth::truecolor, c256 = colour_depth::palette256, c16 = colour_depth::ansi16;
    const con::terminfo_entry xterm8{true, 8, false, true};
    const con::terminfo_entry xterm256{true, 256, false, true};
    const con::terminfo_entry eterm{true, 8, false, false};
    const con::terminfo_entry direct{true, 0x1000000, false, true};
    const con::terminfo_entry screen_entry{true, 8, false, false};
    const probe::emulator_names in_xterm{.xterm = "XTerm(379)"};
    const probe::emulator_names in_vte{.vte_version = "7000", .xterm = "XTerm(379)"};
    const probe::emulator_names neovim{.xterm = "XTerm(379)", .editor = "/tmp/nvim.1000/0"};
    const probe::emulator_names emacs{.xterm = "XTerm(379)", .editor = "28.2,term:0.96"};
    const probe::emulator_names tmux_in_xterm{.tmux = "/tmp/tmux-0/default,1,0", .xterm = "XTerm(379)"};
    struct row {
        const char* name;
        const char* term;
        const char* colorterm;
        probe::emulator_names names;
        con::terminfo_entry entry;
        said answers;
        colour_depth depth;
        bool double_width, repeat;
    };
    // clang-format off
    const row table[] = {
        {"xterm 379, 8-colour entry",   "xterm",          "",          in_xterm,      xterm8,   {41, 379, "XTerm(379)", "0;38:2::1:2:3m"}, c24,  true,  false},
        {"xterm 379, 256-colour entry", "xterm-256color", "",          in_xterm,      xterm256, {41, 379, "XTerm(379)", "0;38:2::1:2:3m"}, c24,  true,  false},
        {"silent xterm: its variable",  "xterm",          "",          in_xterm,      xterm8,   silent,                                   c16,  true,  false},
        {"xterm, DA1 only: the same",   "xterm",          "",          in_xterm,      xterm8,   attributes_only,                          c16,  true,  false},
        {"zutty started from xterm",    "xterm-256color", "",          in_xterm,      xterm256, zutty,                                    c256, false, false},
        {"qterminal started from VTE",  "xterm-256color", "truecolor", in_vte,        xterm256, qterminal,                                c24,  false, false},
        {"Neovim in xterm",             "xterm-256color", "truecolor", neovim,        xterm256, libvterm,                                 c256, false, false},
        {"Emacs term.el in xterm",      "eterm-color",    "truecolor", emacs,         eterm,    silent,                                   c16,  false, false},
        {"tmux in xterm",               "tmux-256color",  "truecolor", tmux_in_xterm, xterm256, tmux,                                     c256, false, false},
        {"tmux, DA2 only",              "xterm-256color", "",          in_xterm,      xterm256, {84, 0},                                  c256, false, false},
        {"GNU screen",                  "screen",         "",          {},            screen_entry, screen,                               c16,  false, false},
        {"mlterm 3.9: the nearest of 256", "mlterm",      "",          {},            xterm8,   {24, 279, nullptr, "0;38;5;16m"},         c256, true,  false},
        {"VTE 0.68",                    "xterm-256color", "truecolor", in_vte,        xterm256, vte,                                      c24,  false, true},
        {"kitty",                       "xterm-kitty",    "",          {},            xterm256, kitty,                                    c256, false, true},
        {"Konsole 22.12",               "xterm-256color", "truecolor", {},            xterm256, konsole,                                  c24,  false, false},
        {"answers never lower",         "xterm-direct",   "",          {},            direct,   {41, 379, "XTerm(379)", "0;38;5;16m"},    c24,  true,  false},
    };
    // clang-format on
    for (const row& t : table) {
        SCOPED_TRACE(t.name);
        const con::terminal_description before =
            probe::describe(t.term, t.colorterm, t.names, t.entry, "UTF-8");
        EXPECT_FALSE(before.caps.double_width_lines) << "nothing doubled before the answers";
        const con::terminal_description d =
            probe::refined(before, answers_of(t.answers), t.names, t.term, t.entry);
        EXPECT_EQ(d.depth, t.depth);
        EXPECT_EQ(d.caps.double_width_lines, t.double_width);
        EXPECT_EQ(d.caps.repeat, t.repeat);
    }
}

// The window is asked to grow only where the answers show it does: not
// Konsole, which takes the size asked as its own while its window stays as
// it was; by the type where the terminal names nothing.
TEST(TerminalProbe, WhoseWindowTakesTheSizeAsked) {
    struct row {
        const char* term;
        said answers;
        bool takes;
    };
    const row table[] = {
        {"xterm", xterm_379, true},
        {"mlterm", mlterm, true},
        {"rxvt-unicode-256color", {85, 95}, true},
        {"xterm-256color", konsole, false},
        {"xterm-256color", zutty, false},
        {"xterm-256color", libvterm, false},
        {"xterm-256color", attributes_only, true},
        {"xterm-256color", silent, true},
        {"eterm-color", silent, false},
        {"linux", attributes_only, false},
    };
    for (const row& t : table)
        EXPECT_EQ(probe::takes_size_request(t.term, answers_of(t.answers)), t.takes)
            << t.term << " " << probe::family_answered(answers_of(t.answers));
}

// What a terminal may be asked about itself, from its type and the
// environment alone: GNU screen (by its types or STY) writes a DCS string's
// text on the terminal outside it, so it is asked only DA2 and XTVERSION,
// which it answers or swallows; nothing for a type that would print them.
// The first questions are those two alone.
TEST(TerminalProbe, WhatATerminalMayBeAskedAboutItself) {
    using enum probe::asking;
    struct row {
        const char* term;
        probe::emulator_names names;
        probe::asking how;
    };
    const row table[] = {
        {"xterm-256color", {}, all},
        {"xterm-256color", {.vte_version = "7600"}, all},
        {"mlterm", {}, all},
        {"tmux-256color", {.tmux = "/tmp/tmux-1000/default,1,0"}, all},
        {"screen", {}, type},
        {"screen.xterm-256color", {}, type},
        {"screen-256color", {}, type},
        {"screen.linux", {}, type},
        {"xterm-256color", {.sty = "4242.pts-0.host"}, type}, // `term xterm` in a screenrc
        {"tmux-256color", {.tmux = "/tmp/tmux-1000/default,1,0", .sty = "4242.pts-0.host"}, type},
        {"linux", {}, nothing},
        {"linux", {.sty = "4242.pts-0.host"}, nothing},
        {"vt100", {}, nothing},
        {"dumb", {}, nothing},
        {"", {}, nothing},
    };
    for (const row& t : table) {
        SCOPED_TRACE(std::string(t.term) + " STY=" + std::string(t.names.sty));
        EXPECT_EQ(probe::may_ask_about_itself(t.term, t.names), t.how);
        EXPECT_EQ(probe::terminal_questions(t.how), t.how == nothing ? "" : "\x1b[>c\x1b[>0q");
    }
}

// The system's own entries, where it has them, read through libtinfo.
TEST(TerminalProbe, TheSystemsTerminfoEntries) {
    const con::terminfo_entry direct = con::read_terminfo("xterm-direct");
    const con::terminfo_entry xterm = con::read_terminfo("xterm-256color");
    const con::terminfo_entry tmux = con::read_terminfo("tmux-256color");
    // All three entries must be installed. A missing one ends the test here, because the checks
    // below would otherwise judge an entry that was never found.
    ASSERT_TRUE(direct.found && xterm.found && tmux.found);
    EXPECT_EQ(probe::depth_for(direct, "", "xterm-direct"), con::colour_depth::truecolor);
    EXPECT_EQ(xterm.colors, 256);
    EXPECT_TRUE(xterm.bce);
    EXPECT_FALSE(tmux.bce);
    // An unknown type and an empty one are ordinary results with found false, which is what the
    // colour table's none entry stands for.
    EXPECT_FALSE(con::read_terminfo("no-such-terminal-type").found);
    EXPECT_FALSE(con::read_terminfo("").found);
}

// Erasing in colour from the type alone; repeating only where the
// environment names an emulator that repeats any glyph, and never inside a
// multiplexer started from one (the outer emulator's names stay set).
TEST(TerminalProbe, CapabilitiesFromTheTypeAndTheEmulatorsNames) {
    struct row {
        const char* term;
        probe::emulator_names names;
        bool erase, repeat;
    };
    // A VTE version must be a whole number and high enough: 7600 allows repeating, 5000 does not,
    // and "76x" is refused although it starts with digits. TMUX cancels repeating even beside
    // version 7600, and a type of dumb or an empty one cancels both capabilities whatever the
    // names say.
    const row table[] = {
        {"xterm-256color", {}, true, false}, // what many emulators claim to be
        {"xterm-256color", {.vte_version = "7600"}, true, true},
        {"xterm-256color", {.vte_version = "5000"}, true, false},
        {"xterm-256color", {.vte_version = "76x"}, true, false},
        {"xterm-kitty", {.kitty = "1"}, true, true},
        {"alacritty", {.alacritty = "/run/user/1000/Alacritty.sock"}, true, true},
        {"xterm-256color", {.wezterm = "/usr/bin/wezterm-gui"}, true, true},
        {"foot", {}, true, true},
        {"linux", {}, true, false},
        {"rxvt-unicode-256color", {}, true, false},
        {"tmux-256color", {.tmux = "/tmp/tmux-1000/default,1,0"}, true, false}, // repeats ASCII only
        {"tmux-256color", {}, true, false},
        {"xterm-256color", {.vte_version = "7600", .tmux = "/tmp/tmux-1000/default,1,0"}, true, false},
        {"screen-256color", {.kitty = "1"}, false, false},
        {"screen", {.tmux = "/tmp/tmux-1000/default,1,0"}, false, false},
        {"dumb", {.vte_version = "7600"}, false, false},
        {"", {.kitty = "1"}, false, false},
    };
    for (const row& t : table) {
        const con::capabilities c = probe::capabilities_for(t.term, t.names);
        EXPECT_EQ(c.erase_in_colour, t.erase) << t.term;
        EXPECT_EQ(c.repeat, t.repeat) << t.term << " " << t.names.vte_version << t.names.tmux;
    }
}

TEST(TerminalProbe, MousePresence) {
    struct row {
        const char* term;
        // The values are those of a DECRPM report: 0 not recognised, 1 set, 2 reset, 3 permanently
        // set, 4 permanently reset.
        int mode; // -1: no answer
        bool present;
    };
    // A report decides over the type: linux with 1 has a mouse and xterm with 0 has none. Reset
    // (2) still counts as present, since the mode can be switched on, whereas 4 cannot be changed
    // and counts as absent. Only the rows with -1 fall back on the type's name.
    const row table[] = {
        {"xterm", -1, true},         {"xterm-256color", -1, true}, {"screen.xterm-256color", -1, true},
        {"tmux-256color", -1, true}, {"rxvt-unicode", -1, true},   {"alacritty", -1, true},
        {"foot", -1, true},          {"st-256color", -1, true},    {"linux", -1, false},
        {"vt100", -1, false},        {"linux", 1, true},           {"xterm", 0, false},
        {"xterm", 4, false},         {"mystery", 2, true},         {"mystery", 3, true},
    };
    for (const row& t : table) {
        con::mouse_answers a;
        // For -1 the field is left as constructed, which is how mouse_present learns that no
        // report came.
        if (t.mode >= 0) a.mode_1000 = t.mode;
        EXPECT_EQ(con::mouse_present(a, probe::reports_mouse(t.term)), t.present) << t.term << " " << t.mode;
    }
    // Being asked and being presumed to have a mouse are separate decisions: linux may be asked,
    // though without a report it counts as having none.
    EXPECT_FALSE(probe::may_ask("dumb"));
    EXPECT_FALSE(probe::may_ask(""));
    EXPECT_TRUE(probe::may_ask("linux"));
}

// --- in a pseudo-terminal -----------------------------------------------------

TEST(TerminalHost, RawWhileRunningThenEverythingAsItWas) {
    auto c =
        pty_util::start([] { return run(greet); }, {80, 25, {{"TERM", "xterm-256color"}, {"COLORTERM", {}}}});
    ASSERT_TRUE(c->started());
    ASSERT_TRUE(c->wait_for("merhaba"));
    EXPECT_TRUE(raw(c->settings()));
    EXPECT_FALSE(raw(c->before));
    c->type("\r");
    const int status = c->wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(same_settings(c->settings(), c->before));
    EXPECT_NE(c->out.find("\x1b[H\x1b[2J"), std::string::npos);                 // cleared at start
    EXPECT_EQ(c->out.find("\x1b[?1049h"), std::string::npos);                   // the main screen
    EXPECT_NE(c->out.find("\x1b[38;5;227;48;5;19mmerhaba"), std::string::npos); // yellow on blue
    EXPECT_NE(c->out.find(" 13"), std::string::npos);                           // Enter is 13
    EXPECT_TRUE(ends_with(c->out, restored(25))) << tail(c->out);
    EXPECT_EQ(c->out.find("\x1b[?1000h"), std::string::npos); // no mouse asked, none switched on
}

TEST(TerminalHost, NotATerminalIsStatusTwoWithOneLine) {
    // A terminal on standard input alone is not enough: both rounds must end with status 2, with
    // nothing on standard output.
    for (const bool stdin_tty : {false, true}) {
        const pty_util::plain_result r = pty_util::run_without_terminal([] { return run(greet); }, stdin_tty);
        ASSERT_TRUE(WIFEXITED(r.status));
        EXPECT_EQ(WEXITSTATUS(r.status), 2);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.err.empty());
        // One newline in all, and the next check puts it at the very end, so the message is
        // exactly one complete line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
        EXPECT_TRUE(ends_with(r.err, "\n")) << r.err;
    }
}

// The round in a pseudo-terminal: the first step (DA2 and XTVERSION where
// the type may be asked, the device attributes always), then DECRQM only
// where the answers name a family that knows it; the keys typed among the
// answers queue up, and no answer becomes a key.
TEST(TerminalHost, TheMouseQuestionItsAnswerAndTheKeysTypedMeanwhile) {
    const std::string first = "\x1b[>c\x1b[>0q\x1b[c";
    const std::string xterm_names = "\x1b[>41;379;0c\x1bP>|XTerm(379)\x1b\\\x1b[?64;1;2c";
    struct row {
        const char* name;
        std::optional<std::string> term;
        const char* asked;       // the first step; nullptr: nothing
        const char* first_reply; // typed after a "k"; nullptr: never answered
        const char* mode_reply;  // the answer to DECRQM; nullptr: not asked
        bool present;
    };
    const row table[] = {
        {"xterm says set", "xterm", first.c_str(), xterm_names.c_str(), "\x1b[?1000;2$y\x1b[?64;1c", true},
        {"xterm says unknown", "xterm", first.c_str(), xterm_names.c_str(), "\x1b[?1000;0$y\x1b[?64;1c",
         false},
        {"zutty: named, not known", "xterm-256color", first.c_str(), "\x1b[>64;0;0c\x1b[?64;1;9c", nullptr,
         true},
        {"linux, attributes only", "linux", "\x1b[c", "\x1b[?6c", nullptr, false},
        {"xterm never answers", "xterm-256color", first.c_str(), nullptr, nullptr, true},
        {"vt100, never answers", "vt100", "\x1b[c", nullptr, nullptr, false},
        {"no TERM", std::nullopt, nullptr, nullptr, nullptr, false},
    };
    for (const row& t : table) {
        SCOPED_TRACE(t.name);
        auto c = pty_util::start([] { return run(ask_for_mouse); }, {80, 50, {{"TERM", t.term}}});
        ASSERT_TRUE(c->started());
        if (t.asked != nullptr) {
            ASSERT_TRUE(c->wait_for(t.asked));
            c->type(std::string("k") + (t.first_reply ? t.first_reply : ""));
        }
        if (t.mode_reply != nullptr) {
            ASSERT_TRUE(c->wait_for(std::string(con::mouse_question) + "\x1b[c"));
            c->type(t.mode_reply);
        }
        ASSERT_TRUE(c->wait_for(t.present ? "fare var" : "fare yok"));
        const int status = c->wait_exit();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), t.present ? 0 : 1);
        EXPECT_EQ(c->out.find(con::mouse_question) != std::string::npos, t.mode_reply != nullptr);
        EXPECT_EQ(c->out.find("\x1b[c") != std::string::npos, t.asked != nullptr);
        EXPECT_TRUE(same_settings(c->settings(), c->before));
        const std::string back = restored(50, t.term.value_or(""));
        EXPECT_TRUE(ends_with(c->out, back)) << tail(c->out);
        if (t.present) {
            EXPECT_NE(c->out.find("\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h"), std::string::npos);
            EXPECT_NE(c->out.find(std::string(mouse_modes_off) + back), std::string::npos);
            EXPECT_NE(c->out.find(t.asked != nullptr ? " 107 0" : ""), std::string::npos)
                << "the k, and no key from the answer";
        } else {
            EXPECT_EQ(c->out.find("\x1b[?1000h"), std::string::npos);
        }
    }
}

// While an answer is owed (the round's first second, or until the last
// answer came) an Esc waits 100 ms for the rest of what may be an answer
// cut by a slow link; otherwise a lone Esc is the Esc key after 25 ms.
TEST(TerminalHost, AnEscWaitsLongerOnlyWhileAnAnswerIsOwed) {
    struct row {
        const char* name;
        const char* answer; // typed when asked; nullptr: silent
        int after_ms;       // from the question to the Esc
        int gap_ms;         // from the Esc to the rest
        const char* codes;
    };
    const row table[] = {
        {"owed, 30 ms", nullptr, 0, 30, " 0 80 113"},
        {"silent after its second, 90 ms", nullptr, 1200, 90, " 27 91 66 113"},
        {"answered, 90 ms", "\x1b[?64;1c", 100, 90, " 27 91 66 113"},
    };
    for (const row& t : table) {
        SCOPED_TRACE(t.name);
        auto c = pty_util::start([] { return run(print_keys); }, {80, 25, {{"TERM", "xterm"}}});
        ASSERT_TRUE(c->wait_for("\x1b[>c\x1b[>0q\x1b[c"));
        if (t.answer != nullptr) c->type(t.answer);
        c->read_for(t.after_ms);
        c->type("\x1b");
        std::this_thread::sleep_for(std::chrono::milliseconds(t.gap_ms));
        c->type("[Bq");
        const int status = c->wait_exit();
        ASSERT_TRUE(status != -1 && WIFEXITED(status)) << status << tail(c->out);
        EXPECT_EQ(c->error_output(), t.codes);
    }
}

TEST(TerminalHost, SignalsGiveTheTerminalBackAndEndTheProgramWithThem) {
    struct row {
        const char* name;
        int sig;
        const char* typed; // the key that sends it, or nullptr for kill()
    };
    const row table[] = {
        {"Ctrl-C", SIGINT, "\x03"},  {"Ctrl-\\", SIGQUIT, "\x1c"},  {"SIGTERM", SIGTERM, nullptr},
        {"SIGHUP", SIGHUP, nullptr}, {"SIGSEGV", SIGSEGV, nullptr}, {"SIGABRT", SIGABRT, nullptr},
    };
    for (const row& t : table) {
        SCOPED_TRACE(t.name);
        auto c = pty_util::start([] { return run(wait_forever); }, {80, 25, {{"TERM", "xterm"}}});
        ASSERT_TRUE(c->wait_for("bekliyor"));
        ASSERT_TRUE(raw(c->settings()));
        if (t.typed) c->type(t.typed);
        else ::kill(c->pid, t.sig);
        const int status = c->wait_exit();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), t.sig);
        EXPECT_TRUE(same_settings(c->settings(), c->before));
        EXPECT_TRUE(ends_with(c->out, restored(25))) << tail(c->out);
    }
}

TEST(TerminalHost, AnEscapingExceptionStillGivesTheTerminalBack) {
    auto c = pty_util::start([] { return run(throw_midway); }, {80, 25, {{"TERM", "xterm"}}});
    const int status = c->wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << status << c->error_output();
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_TRUE(same_settings(c->settings(), c->before));
    EXPECT_NE(c->out.find("bekliyor"), std::string::npos);
    EXPECT_TRUE(ends_with(c->out, restored(25))) << tail(c->out);
}

TEST(TerminalHost, AStopGivesTheTerminalBackAndAContinueTakesItAndRedraws) {
    pty_util::options o{80, 25, {{"TERM", "xterm"}}, true};
    auto c = pty_util::start([] { return run(wait_forever); }, o);
    ASSERT_TRUE(c->wait_for("bekliyor"));
    const pid_t job = c->foreground();
    ASSERT_NE(job, c->pid);
    ::kill(-job, SIGTSTP);
    for (int i = 0; i < 200 && pty_util::child::state_of(job) != 'T'; ++i) c->read_for(10);
    EXPECT_EQ(pty_util::child::state_of(job), 'T');
    EXPECT_TRUE(c->wait_for(restored(25)));
    EXPECT_TRUE(same_settings(c->settings(), c->before));
    EXPECT_TRUE(ends_with(c->out, restored(25))) << tail(c->out);
    const std::size_t stopped_at = c->out.size();
    ::kill(-job, SIGCONT);
    ASSERT_TRUE(c->wait_for("\x1b[2J", stopped_at));
    ASSERT_TRUE(c->wait_for("bekliyor", stopped_at));
    EXPECT_TRUE(raw(c->settings()));
    ::kill(-job, SIGTERM);
    const int status = c->wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(same_settings(c->settings(), c->before));
}

// The window is the user's: a shrink below the mode shows the notice, and
// the terminal is not asked to grow back (it was asked, if at all, when the
// screen began).
TEST(TerminalHost, ResizeBelowTheModeShowsTheNoticeAndBackRedrawsWhole) {
    auto c = pty_util::start([] { return run(wait_forever); }, {80, 25, {{"TERM", "xterm"}}});
    ASSERT_TRUE(c->wait_for("bekliyor"));
    std::size_t mark = c->out.size();
    c->resize(40, 20);
    ASSERT_TRUE(c->wait_for("terminal too small: 80x25 needed", mark));
    EXPECT_EQ(c->out.find("\x1b[8;", mark), std::string::npos);
    mark = c->out.size();
    c->resize(100, 30);
    ASSERT_TRUE(c->wait_for("bekliyor", mark));
    EXPECT_NE(c->out.find("\x1b[2J", mark), std::string::npos);
    ::kill(c->pid, SIGTERM);
    const int status = c->wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(same_settings(c->settings(), c->before));
}

// A screen that does not fit asks the window to grow once, at its first
// frame after the round, and only a window whose answers show that it takes
// the size (xterm, or an xterm-type that says nothing of itself): not
// Konsole, which takes the size as its own while its window stays as it
// was. A resize by the user later is never answered by another request.
TEST(TerminalHost, TheSizeIsAskedOnceAScreenWhereTheWindowTakesIt) {
    struct row {
        const char* name;
        const char* answer; // to the first step; nullptr: silent
        const char* second; // to the second step; nullptr: none asked
        bool asked;
    };
    const row table[] = {
        {"xterm", "\x1b[>41;379;0c\x1bP>|XTerm(379)\x1b\\\x1b[?64;1;2c",
         "\x1bP1$r0;38:2::1:2:3m\x1b\\\x1b[?64;1;2c", true},
        {"Konsole", "\x1b[>1;115;0c\x1bP>|Konsole 22.12.3\x1b\\\x1b[?62;1;4c", nullptr, false},
        {"silent", nullptr, nullptr, true},
    };
    const std::string request = "\x1b[8;25;80t";
    for (const row& t : table) {
        SCOPED_TRACE(t.name);
        auto c = pty_util::start([] { return run(wait_forever); }, {80, 20, {{"TERM", "xterm-256color"}}});
        ASSERT_TRUE(c->wait_for("\x1b[>c\x1b[>0q\x1b[c"));
        EXPECT_EQ(c->out.find("\x1b[8;"), std::string::npos) << "not before the answers";
        const std::size_t asked_at = c->out.find("\x1b[>c\x1b[>0q\x1b[c") + 9;
        if (t.answer != nullptr) c->type(t.answer);
        if (t.second != nullptr) {
            ASSERT_TRUE(c->wait_for("\x1b[c", asked_at));
            c->type(t.second);
        }
        c->read_for(t.answer != nullptr ? 500 : 1500);
        ASSERT_NE(c->out.find("terminal too small: 80x25 needed"), std::string::npos) << tail(c->out);
        EXPECT_EQ(c->out.find(request) != std::string::npos, t.asked) << tail(c->out);
        const std::size_t mark = c->out.size();
        c->resize(70, 20);
        c->read_for(200);
        c->resize(80, 25);
        ASSERT_TRUE(c->wait_for("bekliyor", mark));
        c->resize(60, 20);
        ASSERT_TRUE(c->wait_for("needed", mark));
        c->read_for(100);
        EXPECT_EQ(c->out.find("\x1b[8;", mark), std::string::npos) << "asked again on the user's resize";
        ::kill(c->pid, SIGTERM);
        EXPECT_TRUE(WIFSIGNALED(c->wait_exit()));
    }
}

// After a large picture the device attributes are asked of a terminal whose
// answers take a while; until they come,
// what the program draws is held back and merged: the terminal gets the
// newest picture once it answers, never the steps it would have shown late.
TEST(TerminalHost, StepsDrawnBeforeTheTerminalShowedALargePictureMergeIntoTheNewest) {
    constexpr std::string_view attributes = "\x1b[?64;1c";
    auto c = pty_util::start([] { return run(steps_after_a_large_picture); }, {80, 25, {{"TERM", "xterm"}}});
    ASSERT_TRUE(c->wait_for(con::attributes_question));
    c->read_for(150);
    c->type(attributes); // the round's answer, from a terminal far enough away to ask
    const std::size_t round_end = c->out.find(con::attributes_question) + con::attributes_question.size();
    ASSERT_TRUE(c->wait_for(con::attributes_question, round_end)) << "the question after the large picture";
    const std::size_t asked =
        c->out.find(con::attributes_question, round_end) + con::attributes_question.size();
    EXPECT_NE(c->out.find("24: bu satir", round_end), std::string::npos);
    EXPECT_EQ(c->out.size(), asked) << "the question ends the large picture's write";
    c->read_for(1'500); // the three steps and the last picture pass meanwhile
    EXPECT_EQ(c->out.size(), asked) << "nothing more while the answer is out: " << tail(c->out);
    c->type(attributes);
    ASSERT_TRUE(c->wait_for("sone 3", asked)) << tail(c->out);
    EXPECT_EQ(c->out.find("kare", asked), std::string::npos) << "no step shown late";
    c->type("k");
    const int status = c->wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ends_with(c->out, restored(25))) << tail(c->out);
}

// The program ends while the terminal has not yet answered the question
// after its large picture: the last picture still goes, and the way out
// waits for the answer, so that it never reaches the shell.
TEST(TerminalHost, TheEndShowsTheLastPictureAndTakesTheAnswerStillOut) {
    constexpr std::string_view attributes = "\x1b[?64;1c";
    auto c = pty_util::start([] { return run(ends_after_a_large_picture); }, {80, 25, {{"TERM", "xterm"}}});
    ASSERT_TRUE(c->wait_for(con::attributes_question));
    c->read_for(150);
    c->type(attributes);
    const std::size_t round_end = c->out.find(con::attributes_question) + con::attributes_question.size();
    ASSERT_TRUE(c->wait_for(con::attributes_question, round_end));
    const std::size_t asked =
        c->out.find(con::attributes_question, round_end) + con::attributes_question.size();
    ASSERT_TRUE(c->wait_for("son", asked)) << "the last picture, before the answer";
    c->read_for(300);
    EXPECT_EQ(c->out.find("\x1b[?25h", asked), std::string::npos) << "the way out waits for the answer";
    c->type(attributes);
    const int status = c->wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ends_with(c->out, restored(25))) << tail(c->out);
    EXPECT_EQ(c->unread(), 0) << "the answer left for the shell";
}

TEST(TerminalHost, TheTerminalGoingAwayEndsTheProgramAsAHangup) {
    auto c = pty_util::start([] { return run(wait_forever); }, {80, 25, {{"TERM", "xterm"}}});
    ASSERT_TRUE(c->wait_for("bekliyor"));
    ::close(c->master); // the terminal window closed
    // The old number may be handed out again by the system, so it must not stay in the object once
    // closed.
    c->master = -1;
    const int status = c->wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // Closing the master side hangs up the terminal. Neither the settings nor the last bytes are
    // compared here, since nothing is left to read them from.
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

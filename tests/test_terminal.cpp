// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal host in pseudo-terminals the tests open: raw mode while a
// program runs and the settings back after it, the colour depth, the mouse
// question and its answers, resizes, stops, signals and the not-a-terminal
// exit. The decisions it takes from strings are held to tables first.
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>

#include "console/console.hpp"
#include "console/entry.hpp"
#include "console/terminal/probe.hpp"
#include "pty_util.hpp"

using namespace cp857::literals;
namespace con = console;
namespace probe = console::probe;

namespace {

// The last bytes after a program on `rows` rows: colours reset, cursor shown,
// the prompt below the picture (the terminal's output setting adds a CR).
std::string restored(int rows, const termios& t) {
    return "\x1b[0m\x1b[?25h\x1b[" + std::to_string(rows) + "H\r" +
           ((t.c_oflag & ONLCR) != 0 ? "\r\n" : "\n");
}
constexpr std::string_view mouse_modes_off = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

bool ends_with(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The last bytes written, escape shown as \e, for failure messages.
std::string tail(const std::string& s) {
    std::string out;
    for (const char c : s.substr(s.size() > 60 ? s.size() - 60 : 0))
        out += c == '\x1b' ? std::string("\\e") : std::string(1, c);
    return out;
}

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

bool raw(const termios& t) {
    return (t.c_lflag & (ECHO | ICANON)) == 0 && (t.c_lflag & ISIG) != 0 && (t.c_iflag & (ICRNL | IXON)) == 0;
}

// --- the programs the child runs ---------------------------------------------

void greet() {
    con::textmode(3);
    con::textcolor(14);
    con::textbackground(1);
    con::cprintf("merhaba"_cp);
    const int k = con::getch();
    con::cprintf(" %d"_cp, k);
}

void wait_forever() {
    con::textmode(3);
    con::cprintf("bekliyor"_cp);
    for (;;) con::getch();
}

void ask_for_mouse() {
    con::textmode(64);
    if (con::int33({0, 0, 0, 0}).ax != 0xFFFF) {
        con::cprintf("fare yok"_cp);
        return;
    }
    con::cprintf("fare var"_cp);
    const int k = con::getch();
    con::cprintf(" %d %d"_cp, k, con::kbhit());
}

void throw_midway() {
    con::textmode(3);
    con::cprintf("bekliyor"_cp);
    con::delay(1);
    throw std::runtime_error("midway");
}

// A large picture, then three small steps and a last picture drawn while
// the terminal has not yet said it showed the large one.
void steps_after_a_large_picture() {
    con::textmode(3);
    con::cprintf("a"_cp);
    con::delay(700); // the round of questions is answered meanwhile
    for (int y = 2; y <= 24; ++y) {
        con::gotoxy(1, y);
        con::textcolor(1 + y % 15);
        con::cprintf("%d: bu satir uzun bir satirdir, ekrani dolduran buyuk resmin bir parcasi"_cp, y);
    }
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
    con::textmode(3);
    con::cprintf("a"_cp);
    con::delay(700); // the round of questions is answered meanwhile
    for (int y = 2; y <= 24; ++y) {
        con::gotoxy(1, y);
        con::cprintf("%d: bu satir uzun bir satirdir, ekrani dolduran buyuk resmin bir parcasi"_cp, y);
    }
    con::delay(10);
    con::gotoxy(1, 25);
    con::cprintf("son"_cp);
}

int run(void (*program)()) { return con::run_on_terminal(program); }

} // namespace

// --- decisions from strings ---------------------------------------------------

// The terminfo entry first (its 24-bit flags or colour count), COLORTERM
// where it says more, and the type's name only where there is no entry.
TEST(TerminalProbe, ColourDepthFromTheEntryThenTheEnvironment) {
    using con::colour_depth;
    const con::terminfo_entry none{};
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

// The terminal's answers raise what the entry and the environment said,
// never lower it; the double-width lines follow the terminal's own name.
TEST(TerminalProbe, TheTerminalsAnswersRefineTheDescription) {
    using con::colour_depth;
    const probe::emulator_names in_xterm{.xterm = "379"};
    const con::terminfo_entry xterm8{true, 8, false, true};
    const con::terminfo_entry xterm256{true, 256, false, true};
    const con::terminfo_entry mlterm{true, 8, false, true};
    const con::terminfo_entry st{true, 8, false, true};
    struct row {
        const char* term;
        const char* colorterm;
        probe::emulator_names names;
        con::terminfo_entry entry;
        probe::terminal_answers answers;
        colour_depth depth;
        bool erase, double_width;
    };
    constexpr auto c24 = colour_depth::truecolor, c256 = colour_depth::palette256, c16 = colour_depth::ansi16;
    const probe::emulator_names in_vte{.vte_version = "7000", .xterm = "379"};
    const con::terminfo_entry direct{true, 0x1000000, false, true};
    const con::terminfo_entry screen{true, 8, false, false};
    // clang-format off
    const row table[] = {
        // xterm 379 with TERM=xterm and xterm-256color: 24-bit colour held exactly
        {"xterm",          "",          in_xterm, xterm8,   {"0;38:2::1:2:3m", {}, false, 41, "XTerm(379)"}, c24,  true,  true},
        {"xterm-256color", "",          in_xterm, xterm256, {"0;38:2::1:2:3m", {}, false, 41, "XTerm(379)"}, c24,  true,  true},
        // mlterm 3.9: the nearest of 256, and colors=256
        {"mlterm",         "",          {},       mlterm,   {"0;38;5;16m", 256, false, 24, {}},              c256, true,  true},
        {"mlterm",         "",          {},       mlterm,   {{}, 256, false, {}, {}},                        c256, true,  false},
        // rxvt-unicode and st answer only the device attributes: the entry stands
        {"st-256color",    "",          {},       xterm256, {},                                              c256, true,  false},
        {"st",             "",          {},       st,       {},                                              c16,  true,  false},
        // a terminal that knows RGB
        {"xterm-256color", "",          {},       xterm256, {{}, {}, true, {}, {}},                          c24,  true,  false},
        // answers never lower: 24-bit from the entry stays
        {"xterm-direct",   "",          {},       direct,   {"0;38;5;16m", 8, false, {}, {}},                c24,  true,  false},
        // tmux inside xterm answers for itself: no double-width lines, whatever the environment
        {"xterm-256color", "",          in_xterm, xterm256, {{}, {}, false, 84, "tmux 3.3a"},                c256, true,  false},
        {"xterm-256color", "",          in_xterm, xterm256, {{}, {}, false, 84, {}},                         c256, true,  false},
        {"screen",         "",          {},       screen,   {{}, {}, false, 83, {}},                         c16,  false, false},
        // no answer at all: the environment's word
        {"xterm",          "",          in_xterm, xterm8,   {},                                              c16,  true,  true},
        {"xterm-256color", "truecolor", in_vte,   xterm256, {{}, {}, false, 65, {}},                         c24,  true,  false},
    };
    // clang-format on
    for (const row& t : table) {
        const con::terminal_description d =
            probe::refined(probe::describe(t.term, t.colorterm, t.names, t.entry, "UTF-8"), t.answers);
        EXPECT_EQ(d.depth, t.depth) << t.term << " " << t.answers.status.value_or("-");
        EXPECT_EQ(d.caps.erase_in_colour, t.erase) << t.term;
        EXPECT_EQ(d.caps.double_width_lines, t.double_width)
            << t.term << " " << t.answers.version.value_or("-");
    }
}

// The colour questions only where 24-bit colour is not known already; the
// terminal's name always.
TEST(TerminalProbe, TheQuestionsForADescription) {
    const std::string eight = probe::terminal_questions({con::colour_depth::ansi16});
    const std::string direct = probe::terminal_questions({con::colour_depth::truecolor});
    EXPECT_NE(eight.find("\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m"), std::string::npos);
    EXPECT_NE(eight.find("\x1bP+q636f6c6f7273\x1b\\"), std::string::npos); // colors
    EXPECT_NE(eight.find("\x1bP+q524742\x1b\\"), std::string::npos);       // RGB
    EXPECT_EQ(direct.find("\x1bP"), std::string::npos);
    for (const std::string& q : {eight, direct}) {
        EXPECT_NE(q.find("\x1b[>c"), std::string::npos);
        EXPECT_NE(q.find("\x1b[>0q"), std::string::npos);
    }
}

// What a terminal may be asked about itself, from its type and the
// environment alone: GNU screen (by its types or STY) writes a DCS string's
// text on the terminal outside it, so it is asked only DA2 and XTVERSION,
// which it answers or swallows; nothing for a type that would print them.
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
        const std::string q = probe::terminal_questions({con::colour_depth::palette256}, t.how);
        EXPECT_EQ(q.find("\x1bP") != std::string::npos, t.how == all) << q.substr(1);
        EXPECT_EQ(q.find("\x1b[38;2;") != std::string::npos, t.how == all) << q.substr(1);
        EXPECT_EQ(q.find("\x1b[>c\x1b[>0q") != std::string::npos, t.how != nothing) << q.substr(1);
    }
}

// The system's own entries, where it has them, read through libtinfo.
TEST(TerminalProbe, TheSystemsTerminfoEntries) {
    const con::terminfo_entry direct = con::read_terminfo("xterm-direct");
    const con::terminfo_entry xterm = con::read_terminfo("xterm-256color");
    const con::terminfo_entry tmux = con::read_terminfo("tmux-256color");
    ASSERT_TRUE(direct.found && xterm.found && tmux.found);
    EXPECT_EQ(probe::depth_for(direct, "", "xterm-direct"), con::colour_depth::truecolor);
    EXPECT_EQ(xterm.colors, 256);
    EXPECT_TRUE(xterm.bce);
    EXPECT_FALSE(tmux.bce);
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
        int mode; // -1: no answer
        bool present;
    };
    const row table[] = {
        {"xterm", -1, true},         {"xterm-256color", -1, true}, {"screen.xterm-256color", -1, true},
        {"tmux-256color", -1, true}, {"rxvt-unicode", -1, true},   {"alacritty", -1, true},
        {"foot", -1, true},          {"st-256color", -1, true},    {"linux", -1, false},
        {"vt100", -1, false},        {"linux", 1, true},           {"xterm", 0, false},
        {"xterm", 4, false},         {"mystery", 2, true},         {"mystery", 3, true},
    };
    for (const row& t : table) {
        con::mouse_answers a;
        if (t.mode >= 0) a.mode_1000 = t.mode;
        EXPECT_EQ(con::mouse_present(a, probe::reports_mouse(t.term)), t.present) << t.term << " " << t.mode;
    }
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
    EXPECT_TRUE(ends_with(c->out, restored(25, c->before))) << tail(c->out);
    EXPECT_EQ(c->out.find("\x1b[?1000h"), std::string::npos); // no mouse asked, none switched on
}

TEST(TerminalHost, NotATerminalIsStatusTwoWithOneLine) {
    for (const bool stdin_tty : {false, true}) {
        const pty_util::plain_result r = pty_util::run_without_terminal([] { return run(greet); }, stdin_tty);
        ASSERT_TRUE(WIFEXITED(r.status));
        EXPECT_EQ(WEXITSTATUS(r.status), 2);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
        EXPECT_TRUE(ends_with(r.err, "\n")) << r.err;
    }
}

TEST(TerminalHost, TheMouseQuestionItsAnswerAndTheKeysTypedMeanwhile) {
    struct row {
        const char* name;
        std::optional<std::string> term;
        bool asked;
        const char* answer; // typed after a "k"; nullptr: never answered
        bool present;
    };
    const row table[] = {
        {"xterm says set", "xterm", true, "\x1b[?1000;2$y\x1b[?64;1c", true},
        {"xterm says unknown", "xterm", true, "\x1b[?1000;0$y\x1b[?64;1c", false},
        {"linux, attributes only", "linux", true, "\x1b[?6c", false},
        {"linux says reset", "linux", true, "\x1b[?1000;2$y\x1b[?6c", true},
        {"xterm never answers", "xterm-256color", true, nullptr, true},
        {"dumb", "dumb", false, nullptr, false},
        {"no TERM", std::nullopt, false, nullptr, false},
    };
    for (const row& t : table) {
        SCOPED_TRACE(t.name);
        auto c = pty_util::start([] { return run(ask_for_mouse); }, {80, 50, {{"TERM", t.term}}});
        ASSERT_TRUE(c->started());
        if (t.asked) {
            ASSERT_TRUE(c->wait_for(con::mouse_question));
            c->type(std::string("k") + (t.answer ? t.answer : ""));
        }
        ASSERT_TRUE(c->wait_for(t.present ? "fare var" : "fare yok"));
        const int status = c->wait_exit();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), t.present ? 0 : 1);
        EXPECT_EQ(c->out.find(con::mouse_question) != std::string::npos, t.asked);
        EXPECT_TRUE(same_settings(c->settings(), c->before));
        EXPECT_TRUE(ends_with(c->out, restored(50, c->before))) << tail(c->out);
        if (t.present) {
            EXPECT_NE(c->out.find("\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h"), std::string::npos);
            EXPECT_NE(c->out.find(std::string(mouse_modes_off) + restored(50, c->before)), std::string::npos);
            EXPECT_NE(c->out.find(" 107 0"), std::string::npos); // the k, and no key from the answer
        } else {
            EXPECT_EQ(c->out.find("\x1b[?1000h"), std::string::npos);
        }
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
        EXPECT_TRUE(ends_with(c->out, restored(25, c->before))) << tail(c->out);
    }
}

TEST(TerminalHost, AnEscapingExceptionStillGivesTheTerminalBack) {
    auto c = pty_util::start([] { return run(throw_midway); }, {80, 25, {{"TERM", "xterm"}}});
    const int status = c->wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << status << c->error_output();
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_TRUE(same_settings(c->settings(), c->before));
    EXPECT_NE(c->out.find("bekliyor"), std::string::npos);
    EXPECT_TRUE(ends_with(c->out, restored(25, c->before))) << tail(c->out);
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
    EXPECT_TRUE(c->wait_for(restored(25, c->before)));
    EXPECT_TRUE(same_settings(c->settings(), c->before));
    EXPECT_TRUE(ends_with(c->out, restored(25, c->before))) << tail(c->out);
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

TEST(TerminalHost, ResizeBelowTheModeShowsTheNoticeAndBackRedrawsWhole) {
    auto c = pty_util::start([] { return run(wait_forever); }, {80, 25, {{"TERM", "xterm"}}});
    ASSERT_TRUE(c->wait_for("bekliyor"));
    std::size_t mark = c->out.size();
    c->resize(40, 20);
    ASSERT_TRUE(c->wait_for("terminal too small: 80x25 needed", mark));
    EXPECT_NE(c->out.find("\x1b[8;25;80t", mark), std::string::npos);
    mark = c->out.size();
    c->resize(100, 30);
    ASSERT_TRUE(c->wait_for("bekliyor", mark));
    EXPECT_NE(c->out.find("\x1b[2J", mark), std::string::npos);
    ::kill(c->pid, SIGTERM);
    const int status = c->wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(same_settings(c->settings(), c->before));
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
    EXPECT_TRUE(ends_with(c->out, restored(25, c->before))) << tail(c->out);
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
    EXPECT_TRUE(ends_with(c->out, restored(25, c->before))) << tail(c->out);
    EXPECT_EQ(c->unread(), 0) << "the answer left for the shell";
}

TEST(TerminalHost, TheTerminalGoingAwayEndsTheProgramAsAHangup) {
    auto c = pty_util::start([] { return run(wait_forever); }, {80, 25, {{"TERM", "xterm"}}});
    ASSERT_TRUE(c->wait_for("bekliyor"));
    ::close(c->master); // the terminal window closed
    c->master = -1;
    const int status = c->wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

// SPDX-License-Identifier: GPL-2.0-or-later
// The process entry on a real terminal: the host around the session, the
// program, the last picture shown, and the terminal given back.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <clocale>

#include <langinfo.h>
#include <unistd.h>

#include "console/console.hpp"
#include "console/entry.hpp"
#include "console/terminal/charset.hpp"
#include "console/terminal/host.hpp"
#include "console/terminal/words.hpp"

namespace console {

namespace {

// An unset variable reads as empty.
std::string_view environment(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

probe::emulator_names emulator_names() {
    const std::string_view alacritty = environment("ALACRITTY_WINDOW_ID");
    return {environment("VTE_VERSION"),
            environment("KITTY_WINDOW_ID"),
            alacritty.empty() ? environment("ALACRITTY_SOCKET") : alacritty,
            environment("WEZTERM_EXECUTABLE"),
            environment("TMUX"),
            environment("STY"),
            environment("XTERM_VERSION")};
}

using words::filled;
using words::tr;

// An argument as the user gave it, in the locale's set, its control
// characters as '?', so that naming it cannot drive the terminal.
std::string as_given(std::string_view arg) {
    return words::harmless(arg, false, std::string_view(::nl_langinfo(CODESET)) == "UTF-8");
}

// The name the program was started by, as it may be shown.
std::string own_name() { return as_given(program_invocation_short_name); }

// A text of the program's own (UTF-8) in the locale's character set, and
// `local` (already in it) after it; false when it could not all be written.
bool print(std::FILE* to, std::string_view text, std::string_view local = {}) {
    const std::string s = in_charset(text, glyphs_for(::nl_langinfo(CODESET))) + std::string(local);
    return std::fprintf(to, "%.*s", static_cast<int>(s.size()), s.data()) >= 0 && std::fflush(to) == 0;
}

// One line on standard error: the program's name, the text, then the
// system's own words for `error` (already in the locale's set), if any.
void complain(std::string_view text, int error = 0) {
    const std::string line = own_name() + ": " + std::string(text);
    print(stderr, line, error != 0 ? std::string(": ") + std::strerror(error) + "\n" : "\n");
}

int not_a_terminal() {
    complain(tr("standard input and output must be a terminal"));
    return 2;
}

std::string help(const about& a, std::string_view name) {
    std::string s = filled(tr("Usage: %s [OPTION]\n"), name);
    s += tr(a.summary);
    s += tr("\n"
            "  -h, --help     display this help and exit\n"
            "      --version  output version information and exit\n"
            "\n");
    s += tr(a.details);
    s += "\n";
    s += filled(tr("The manual: man 6 %s\n"), name);
    s += filled(tr("Report bugs at: <%s>\n"), CONSOLE_BUGS);
    return s;
}

std::string version(std::string_view name) {
    return std::string(name) + " (reelmatik) " CONSOLE_VERSION "\n" +
           tr("License GPLv2+: GNU GPL version 2 or later <https://gnu.org/licenses/>.\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n");
}

// An answer on standard output: status 0, or 1 when it could not be written.
int shown(const std::string& text) {
    if (print(stdout, text)) return 0;
    complain(tr("write error"), errno);
    return 1;
}

// A mistake on the command line: named, with the way to the help; status 2.
int mistaken(const std::string& what) {
    complain(what);
    print(stderr, filled(tr("Try '%s --help' for more information.\n"), own_name()));
    return 2;
}

int answer(const reading& r, const about& a) {
    const std::string name = own_name();
    switch (r.what) {
    case request::help: return shown(help(a, name));
    case request::version: return shown(version(name));
    case request::unknown_option:
        return mistaken(filled(tr("unrecognized option '%s'"), as_given(r.argument)));
    case request::extra_operand: return mistaken(filled(tr("extra operand '%s'"), as_given(r.argument)));
    case request::run: break;
    }
    return 0;
}

// One line in place of the picture.
notice_words notice() {
    return {words::harmless(tr("terminal too small: %s needed")), words::harmless(tr("%s needed"))};
}

// The locale decides the bytes of every glyph (its character set, from
// LC_ALL, LC_CTYPE or LANG) and the language of the words.
void take_locale() {
    std::setlocale(LC_CTYPE, "");
    words::open();
}

// The program on the terminal, once the locale is taken.
int run_in_locale(void (*program)()) {
    if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) return not_a_terminal();
    std::optional<terminal_host> h;
    try {
        h.emplace(STDIN_FILENO, STDOUT_FILENO, std::string(environment("TERM")), environment("COLORTERM"),
                  emulator_names(), ::nl_langinfo(CODESET), notice());
    } catch (const std::system_error& e) {
        complain(tr("cannot set up the terminal"), e.code().value());
        return 2;
    }
    bool no_mouse = false;
    try {
        session s(*h);
        program();
        s.flush();
        no_mouse = s.mouse_missing;
    } catch (const std::system_error& e) {
        // A write the terminal refused for good (not a hangup): the terminal
        // is given back as far as it still takes anything, and the program ends.
        h->give_back();
        complain(tr("cannot write to the terminal"), e.code().value());
        return 2;
    } catch (...) {
        h->give_back();
        throw;
    }
    h->give_back();
    if (!no_mouse) return 0;
    complain(tr("this terminal reports no mouse: try xterm, tmux or GNU screen"));
    return 1;
}

} // namespace

int run_on_terminal(void (*program)(), const about& a, int argc, char** argv) {
    take_locale();
    const reading r =
        read_arguments({argv + std::min(argc, 1), static_cast<std::size_t>(std::max(argc - 1, 0))});
    if (r.what != request::run) return answer(r, a);
    return run_in_locale(program);
}

int run_on_terminal(void (*program)()) {
    take_locale();
    return run_in_locale(program);
}

} // namespace console

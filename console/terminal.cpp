// SPDX-License-Identifier: GPL-2.0-or-later
// The process entry on a real terminal: the host around the session, the
// program, the last picture shown, and the terminal given back.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <clocale>

#include <langinfo.h>
#include <unistd.h>

#include "charset.hpp"
#include "console.hpp"
#include "entry.hpp"
#include "terminal_host.hpp"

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

int not_a_terminal(const char* why) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why);
    return 2;
}

// A text of the program's own (UTF-8 in the source) in the locale's
// character set.
void print(std::FILE* to, std::string_view text) {
    const std::string s = in_charset(text, glyphs_for(::nl_langinfo(CODESET)));
    std::fwrite(s.data(), 1, s.size(), to);
}

int answer(request r, const about& a) {
    const char* name = program_invocation_short_name;
    switch (r) {
    case request::help:
        print(stdout, std::string(name) + ": " + std::string(a.what) + "\n\n" + std::string(a.controls) +
                          "\n\n" + std::string(a.terminal) + "\n\nThe manual: man 6 " + name + "\n");
        return 0;
    case request::version: std::printf("%s (reelmatik) %s\n", name, CONSOLE_VERSION); return 0;
    case request::usage:
    case request::run: std::fprintf(stderr, "usage: %s [--help | --version]\n", name); return 2;
    }
    return 2;
}

} // namespace

int run_on_terminal(void (*program)(), const about& a, int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    const request r =
        read_arguments({argv + std::min(argc, 1), static_cast<std::size_t>(std::max(argc - 1, 0))});
    if (r != request::run) return answer(r, a);
    return run_on_terminal(program);
}

int run_on_terminal(void (*program)()) {
    if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0)
        return not_a_terminal("standard input and output must be a terminal");
    // The locale decides the bytes of every glyph: its character set, from
    // LC_ALL, LC_CTYPE or LANG.
    std::setlocale(LC_CTYPE, "");
    std::optional<terminal_host> h;
    try {
        h.emplace(STDIN_FILENO, STDOUT_FILENO, std::string(environment("TERM")), environment("COLORTERM"),
                  emulator_names(), ::nl_langinfo(CODESET));
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "%s: cannot set up the terminal: %s\n", program_invocation_short_name,
                     e.code().message().c_str());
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
        std::fprintf(stderr, "%s: cannot write to the terminal: %s\n", program_invocation_short_name,
                     e.code().message().c_str());
        return 2;
    } catch (...) {
        h->give_back();
        throw;
    }
    h->give_back();
    if (!no_mouse) return 0;
    std::fprintf(stderr,
                 "%s: this terminal does not report the mouse; run it in one that does: an "
                 "xterm-compatible terminal, tmux or GNU screen\n",
                 program_invocation_short_name);
    return 1;
}

} // namespace console

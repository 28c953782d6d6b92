// SPDX-License-Identifier: GPL-2.0-or-later
// The process entry on a real terminal: the host around the session, the
// program, the last picture shown, and the terminal given back.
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

} // namespace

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
    } catch (const std::system_error&) {
        return not_a_terminal("cannot set up the terminal");
    }
    bool no_mouse = false;
    try {
        session s(*h);
        program();
        s.flush();
        no_mouse = s.mouse_missing;
    } catch (...) {
        h->give_back();
        throw;
    }
    h->give_back();
    return no_mouse ? 1 : 0;
}

} // namespace console

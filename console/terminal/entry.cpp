// SPDX-License-Identifier: GPL-2.0-or-later
// The process entry on a real terminal: the host around the session, the
// program, the last picture shown, and the terminal given back.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <clocale>

#include <langinfo.h>
#include <unistd.h>

#include "console/console.hpp"
#include "console/entry.hpp"
#include "console/terminal/host.hpp"
#include "console/terminal/keep.hpp"
#include "console/terminal/signals.hpp"
#include "console/usage.hpp"
#include "console/vt/charset.hpp"
#include "console/words.hpp"

namespace console {

namespace {

// An unset variable reads as empty.
std::string_view environment(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

// The first of these variables that is set, else empty.
std::string_view first_set(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const std::string_view v = environment(name); !v.empty()) return v;
    return {};
}

probe::emulator_names emulator_names() {
    return {environment("VTE_VERSION"),
            environment("KITTY_WINDOW_ID"),
            first_set({"ALACRITTY_WINDOW_ID", "ALACRITTY_SOCKET"}),
            environment("WEZTERM_EXECUTABLE"),
            environment("TMUX"),
            environment("STY"),
            environment("XTERM_VERSION"),
            first_set({"NVIM", "NVIM_LISTEN_ADDRESS", "VIM_TERMINAL", "INSIDE_EMACS"})};
}

using words::filled;
using words::tr;

// An argument as the user gave it, with what could drive the terminal as
// '?': control characters (C0, DEL, and C1 as UTF-8 encodes them) and bytes
// that are not UTF-8 (a C1 control in another character set).
std::string as_given(std::string_view arg) {
    std::string s;
    for (std::size_t i = 0; i < arg.size();) {
        const std::size_t at = i;
        const char32_t c = cp857::next_utf8(arg.data(), arg.size(), i);
        if (c == 0xFFFFFFFF) {
            s += '?';
            i = at + 1;
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            s += '?';
        } else {
            s.append(arg.substr(at, i - at));
        }
    }
    return s;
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

// A terminal whose terminfo entry cannot place the cursor (dumb, a
// printing terminal) cannot show a screen.
int cannot_place_cursor(std::string_view term) {
    complain(filled(tr("this terminal cannot place the cursor: TERM=%s"), term));
    return 2;
}

int not_a_terminal() {
    complain(tr("standard input and output must be a terminal"));
    return 2;
}

std::string help(const about& a, std::string_view name) {
    return words::help_text(a, name, {.files = true, .manual = true, .bugs = CONSOLE_BUGS});
}

std::string version(std::string_view name) { return words::version_text(name, CONSOLE_VERSION); }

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
    case request::missing_file:
        return mistaken(filled(tr("option '%s' requires a file"), as_given(r.argument)));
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

// The files of --open and --save, checked before the terminal is touched.
struct drawing_files {
    const keep::file_keeping* keeping = nullptr;
    const canvas_area* canvas = nullptr;
    std::optional<session::opened_canvas> opened;
    std::optional<keep::target> save;
    std::string save_name; // as the user gave it, to name in a message
};

// A picture to start from: refused (status 2) when it cannot be read or
// is not one cizim saved.
bool open_file(std::string_view path, drawing_files& files) {
    const std::string name(path);
    const keep::opened o = files.keeping->open(name, *files.canvas);
    if (o.error != 0) complain(filled(tr("cannot open '%s'"), as_given(name)), o.error);
    else if (!o.cells) complain(filled(tr("'%s' is not a picture saved by cizim"), as_given(name)));
    else files.opened = session::opened_canvas{*files.canvas, *o.cells};
    return files.opened.has_value();
}

// Where the drawing goes when the program ends: its folder must take a new
// file now.
bool save_file(std::string_view path, drawing_files& files) {
    const std::string name(path);
    const keep::checked c = files.keeping->check(name);
    if (c.error == EINVAL) complain(filled(tr("cannot save in '%s': not a regular file"), as_given(name)));
    else if (c.error != 0) complain(filled(tr("cannot save in '%s'"), as_given(name)), c.error);
    else files.save = c.where;
    files.save_name = name;
    return files.save.has_value();
}

// How a run on the terminal ended.
struct run_end {
    bool no_mouse = false;
    int signal = 0;     // an ending signal noted (with --save), or the hangup
    int save_error = 0; // errno of a save that failed
};

// The program in a session on the host; with --save, the drawing saved
// when it ends, before the terminal is given back. A signal that ends it
// meanwhile comes in while it saves: a second one ends it at once.
run_end run_session(void (*program)(), terminal_host& h, drawing_files& files) {
    run_end e;
    session s(h);
    s.opened = std::move(files.opened);
    try {
        program();
        s.flush();
    } catch (const terminal_signals::ended& end) {
        e.signal = end.signal;
    }
    e.no_mouse = s.mouse_missing;
    // Nothing was drawn without a mouse: the file stays as it was.
    if (files.save && !e.no_mouse) {
        terminal_signals::let_ends_in();
        e.save_error = files.keeping->save(*files.save, s.model, *files.canvas);
        if (e.signal == 0) e.signal = terminal_signals::noted_end();
    }
    return e;
}

// After the terminal is given back: what failed is said, and the status.
int status_after(const run_end& e, const drawing_files& files) {
    if (e.save_error != 0) {
        complain(filled(tr("cannot save the drawing in '%s'"), as_given(files.save_name)), e.save_error);
        return 1;
    }
    if (e.signal != 0) terminal_signals::end_by(e.signal);
    if (!e.no_mouse) return 0;
    complain(tr("this terminal reports no mouse: try xterm, tmux or GNU screen"));
    return 1;
}

// The program on the terminal, once the locale is taken and the files
// checked. With --save, an ending signal or the terminal gone ends the
// program from its own flow (terminal_signals::note_ends).
int run_in_locale(void (*program)(), drawing_files files = {}) {
    if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) return not_a_terminal();
    const std::string term(environment("TERM"));
    if (const terminfo_entry e = read_terminfo(term); e.found && !e.language.cup.present())
        return cannot_place_cursor(term);
    std::optional<terminal_host> h;
    try {
        h.emplace(STDIN_FILENO, STDOUT_FILENO, std::string(environment("TERM")), environment("COLORTERM"),
                  emulator_names(), ::nl_langinfo(CODESET), notice());
    } catch (const std::system_error& e) {
        complain(tr("cannot set up the terminal"), e.code().value());
        return 2;
    }
    if (files.save) terminal_signals::note_ends();
    run_end e;
    try {
        e = run_session(program, *h, files);
    } catch (const std::system_error& err) {
        // A write the terminal refused for good (not a hangup): the terminal
        // is given back as far as it still takes anything, and the program ends.
        h->give_back();
        complain(tr("cannot write to the terminal"), err.code().value());
        return 2;
    } catch (...) {
        h->give_back();
        throw;
    }
    h->give_back();
    return status_after(e, files);
}

} // namespace

int run_on_terminal(void (*program)(), const about& a, int argc, char** argv) {
    return run_keeping_on_terminal(program, a, argc, argv, nullptr);
}

int run_keeping_on_terminal(void (*program)(), const about& a, int argc, char** argv,
                            const keep::file_keeping* k) {
    take_locale();
    const bool takes_files = k != nullptr && a.canvas != nullptr;
    const reading r = read_arguments(
        {argv + std::min(argc, 1), static_cast<std::size_t>(std::max(argc - 1, 0))}, takes_files);
    if (r.what != request::run) return answer(r, takes_files ? a : about{a.summary, a.details});
    drawing_files files;
    files.keeping = k;
    files.canvas = a.canvas;
    if (!r.open.empty() && !open_file(r.open, files)) return 2;
    if (!r.save.empty() && !save_file(r.save, files)) return 2;
    return run_in_locale(program, std::move(files));
}

int run_on_terminal(void (*program)()) {
    take_locale();
    return run_in_locale(program);
}

} // namespace console

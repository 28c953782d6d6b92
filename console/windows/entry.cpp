// SPDX-License-Identifier: GPL-2.0-or-later
// The process entry in the Windows console: the command line, the console
// taken and given back, the last picture kept, and the exit status, as on
// a terminal.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/console.hpp"
#include "console/cp857.hpp"
#include "console/entry.hpp"
#include "console/usage.hpp"
#include "console/windows/host.hpp"
#include "console/words.hpp"

#include <shellapi.h>

namespace console {

namespace {

using words::filled;
using words::tr;

std::string utf8_of(std::wstring_view w) {
    std::string s;
    for (std::size_t i = 0; i < w.size(); ++i) {
        char32_t c = w[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00);
        cp857::append_utf8(s, c);
    }
    return s;
}

std::wstring wide_of(std::string_view s) {
    std::wstring w;
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = cp857::next_utf8(s.data(), s.size(), i);
        if (c >= 0x10000) {
            w += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            w += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            w += static_cast<wchar_t>(c);
        }
    }
    return w;
}

// The program's name as the user typed it, less its directory and ".exe".
std::string program_name() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    std::wstring_view name(path);
    name.remove_prefix(std::min(name.size(), name.find_last_of(L"\\/") + 1));
    if (name.size() > 4 && name.substr(name.size() - 4) == L".exe") name.remove_suffix(4);
    return utf8_of(name);
}

// A text of the program's own (UTF-8): to a console as its characters, to
// a file or a pipe as UTF-8; false when it could not all be written.
bool print(DWORD which, std::string_view text) {
    const HANDLE h = ::GetStdHandle(which);
    DWORD mode = 0;
    DWORD written = 0;
    if (::GetConsoleMode(h, &mode) != 0) {
        const std::wstring w = wide_of(text);
        return ::WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &written, nullptr) != 0 &&
               written == w.size();
    }
    return ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
           written == text.size();
}

void complain(std::string_view text, int error = 0) {
    std::string line = program_name() + ": " + std::string(text);
    if (error != 0) line += " (" + std::to_string(error) + ")";
    print(STD_ERROR_HANDLE, line + "\n");
}

std::string help(const about& a, std::string_view name) {
    return words::help_text(a, name, {.files = false, .manual = false, .bugs = CONSOLE_BUGS});
}

std::string version(std::string_view name) { return words::version_text(name, CONSOLE_VERSION); }

int shown(const std::string& text) {
    if (print(STD_OUTPUT_HANDLE, text)) return 0;
    complain(tr("write error"), static_cast<int>(::GetLastError()));
    return 1;
}

int mistaken(const std::string& what) {
    complain(what);
    print(STD_ERROR_HANDLE, filled(tr("Try '%s --help' for more information.\n"), program_name()));
    return 2;
}

// An argument as the user gave it, its control characters as '?'.
std::string as_given(std::string_view arg) {
    std::string s(arg);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return s;
}

int answer(const reading& r, const about& a) {
    const std::string name = program_name();
    switch (r.what) {
    case request::help: return shown(help(a, name));
    case request::version: return shown(version(name));
    case request::missing_file: // the file options are the terminal host's alone: never asked for here
    case request::unknown_option:
        return mistaken(filled(tr("unrecognized option '%s'"), as_given(r.argument)));
    case request::extra_operand: return mistaken(filled(tr("extra operand '%s'"), as_given(r.argument)));
    case request::run: break;
    }
    return 0;
}

// The arguments as the user typed them, in UTF-8 (main's are in the ANSI
// code page, which may lack what was typed).
std::vector<std::string> arguments() {
    int n = 0;
    LPWSTR* w = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    std::vector<std::string> args;
    for (int i = 1; w != nullptr && i < n; ++i) args.push_back(utf8_of(w[i]));
    if (w != nullptr) ::LocalFree(w);
    return args;
}

bool on_a_console() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 &&
           ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int run_on_console(void (*program)()) {
    if (!on_a_console()) {
        complain(tr("standard input and output must be a terminal"));
        return 2;
    }
    std::optional<windows_host> h;
    try {
        h.emplace(notice_words{tr("terminal too small: %s needed"), tr("%s needed")});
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
        h->give_back();
        complain(tr("cannot write to the terminal"), e.code().value());
        return 2;
    } catch (...) {
        h->give_back();
        throw;
    }
    h->give_back();
    if (!no_mouse) return 0;
    complain(tr("this console reports no mouse: run the program in a console window"));
    return 1;
}

} // namespace

int run_on_terminal(void (*program)(), const about& a, int, char**) {
    words::open();
    const std::vector<std::string> args = arguments();
    std::vector<const char*> argv;
    for (const std::string& s : args) argv.push_back(s.c_str());
    const reading r = read_arguments(argv);
    if (r.what != request::run) return answer(r, a);
    return run_on_console(program);
}

int run_on_terminal(void (*program)()) {
    words::open();
    return run_on_console(program);
}

} // namespace console

// SPDX-License-Identifier: GPL-2.0-or-later
// ncurses on a temporary file as its terminal: the terminal type is given,
// the size comes from LINES and COLUMNS, and every byte a refresh writes
// lands in the file, where its growth is the count.
#include "curses_peer.hpp"

#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "console/cp857.hpp"
#include "console/palette.hpp"

#include <curses.h> // last: its macros would rename the console's functions

namespace bench {

namespace {
constexpr std::uint8_t mouse_cursor_mask = 0x77;
SCREEN* as_screen(void* s) { return static_cast<SCREEN*>(s); }
} // namespace

curses_peer::curses_peer(int cols, int rows, bool sixteen) : pair_made_(256, false), sixteen_(sixteen) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    out_ = std::tmpfile();
    in_ = std::fopen("/dev/null", "r");
    if (out_ == nullptr || in_ == nullptr) throw std::runtime_error("no file for the curses terminal");
    setenv("LINES", std::to_string(rows).c_str(), 1);
    setenv("COLUMNS", std::to_string(cols).c_str(), 1);
    SCREEN* s = newterm(sixteen ? "xterm-16color" : "xterm-256color", out_, in_);
    unsetenv("LINES");
    unsetenv("COLUMNS");
    if (s == nullptr) throw std::runtime_error("ncurses knows no xterm-256color");
    screen_ = s;
    start_color();
    // Pair 0 as the terminal's own colours: the cheapest reset curses can
    // make after each refresh.
    use_default_colors();
    // The programs hide the cursor; a curses port would too, and would let
    // refresh leave it wherever drawing ended.
    curs_set(0);
    leaveok(stdscr, TRUE);
}

curses_peer::~curses_peer() {
    endwin();
    delscreen(as_screen(screen_));
    std::fclose(out_);
    std::fclose(in_);
}

short curses_peer::pair_of(std::uint8_t attr) {
    const int colours = attr & 0x7F;
    const auto pair = static_cast<short>(colours + 1);
    if (!pair_made_[static_cast<std::size_t>(colours)]) {
        const auto ansi = [](int c) {
            return console::palette::ansi_of[static_cast<std::size_t>(c % 8)] + (c >= 8 ? 8 : 0);
        };
        if (sixteen_) init_extended_pair(pair, ansi(attr & 15), ansi(attr >> 4 & 7));
        else
            init_extended_pair(pair, console::palette::xterm_of[static_cast<std::size_t>(attr & 15)],
                               console::palette::xterm_of[static_cast<std::size_t>(attr >> 4 & 7)]);
        pair_made_[static_cast<std::size_t>(colours)] = true;
    }
    return pair;
}

std::size_t curses_peer::draw(const picture& p) {
    std::vector<cchar_t> row(static_cast<std::size_t>(p.cols));
    for (int y = 0; y < p.rows; ++y) {
        for (int x = 0; x < p.cols; ++x) {
            const console::cell c = p.cells[static_cast<std::size_t>(y * p.cols + x)];
            const wchar_t glyph[2] = {static_cast<wchar_t>(cp857::glyph(c.ch)), L'\0'};
            setcchar(&row[static_cast<std::size_t>(x)], glyph, (c.attr & 0x80) != 0 ? A_BLINK : A_NORMAL,
                     pair_of(c.attr), nullptr);
        }
        mvwadd_wchnstr(stdscr, y, 0, row.data(), p.cols);
    }
    const std::size_t before = file_size();
    wnoutrefresh(stdscr);
    doupdate();
    if (!first_) return file_size() - before;
    first_ = false;
    return file_size() - setup_bytes();
}

// The terminal's initialisation that curses sends with its first refresh
// (alternate screen, scroll region, modes) is the terminal host's work in
// our programs, not the renderer's: the first frame counts from the clear.
std::size_t curses_peer::setup_bytes() const {
    const std::size_t clear = written().find("\x1b[H\x1b[2J");
    if (clear == std::string::npos)
        throw std::runtime_error("the first curses refresh did not clear the screen");
    return clear;
}

std::size_t curses_peer::file_size() const {
    std::fflush(out_);
    struct stat st {};
    fstat(fileno(out_), &st);
    return static_cast<std::size_t>(st.st_size);
}

std::string curses_peer::written() const {
    const std::size_t n = file_size();
    std::string s(n, '\0');
    std::rewind(out_);
    const std::size_t got = std::fread(s.data(), 1, n, out_);
    s.resize(got);
    std::fseek(out_, 0, SEEK_END);
    return s;
}

} // namespace bench

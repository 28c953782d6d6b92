// SPDX-License-Identifier: GPL-2.0-or-later
// Running the drawing program headless: a mouse script counted in passes of
// its main loop, and the screen read back as what a user sees.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/headless/host.hpp"
#include "testkit/snapshot.hpp"

// The program's own functions, as its one source unit defines them.
namespace cizim {
void main();
std::int16_t fare_yuklumu();
void fare_sifirla();
void fare_goster();
void fare_gizle();
void fare_tasi(std::int16_t x, std::int16_t y);
void fare_koordinat(std::int16_t* xptr, std::int16_t* yptr);
std::int16_t sol_tusa_basilimi();
std::int16_t sag_tusa_basilimi();
} // namespace cizim

namespace cizim_test {

// SGR button numbers.
constexpr int left = 0, middle = 1, right = 2;

struct outcome {
    bool finished = false; // the program returned by itself
    console::screen screen;
};

// Every pass of the main loop reads the mouse once (service 3) before it
// polls the buttons, so a script keyed to the n-th service 3 call is a
// script of passes. A pass with nothing to do draws nothing, and then the
// next read waits for input; with the script used up, the run ends there.
class script {
public:
    script() = default;
    explicit script(const console::headless_host::options& o) : host(o) {}

    // The next pass sees `buttons` held at console cell (col, row); the
    // pass after it sees them let go (and may be the next click's pass).
    script& click(int col, int row, const std::vector<int>& buttons = {left}) {
        ++pass_;
        for (int b : buttons) host.input_after_call(3, pass_, console::term::sgr_press(b, col, row));
        for (int b : buttons) host.input_after_call(3, pass_ + 1, console::term::sgr_release(b, col, row));
        return *this;
    }
    // A left click whose press and release come in one read from the
    // terminal, after the next pass's position read.
    script& click_in_one_read(int col, int row) {
        pass_ += 2;
        host.input_after_call(3, pass_ - 1,
                              console::term::sgr_press(left, col, row) +
                                  console::term::sgr_release(left, col, row));
        return *this;
    }
    // A left click whose press is read by the next pass's position read and
    // whose release by the button poll right after it, as a quick click
    // comes from a terminal that writes the two apart.
    script& click_in_two_reads(int col, int row) {
        ++pass_;
        host.input_after_call(3, pass_, console::term::sgr_press(left, col, row), 5,
                              console::term::sgr_release(left, col, row));
        return *this;
    }
    // The left button pressed at the first cell and dragged through the
    // others, one cell per pass, then let go.
    script& stroke(std::initializer_list<std::pair<int, int>> cells) {
        bool first = true;
        std::pair<int, int> last{1, 1};
        for (const auto& [col, row] : cells) {
            ++pass_;
            host.input_after_call(3, pass_,
                                  first ? console::term::sgr_press(left, col, row)
                                        : console::term::sgr_move(col, row, left));
            first = false;
            last = {col, row};
        }
        host.input_after_call(3, pass_ + 1, console::term::sgr_release(left, last.first, last.second));
        return *this;
    }
    std::uint64_t passes() const { return pass_; }
    // Claims the next pass for input the test schedules itself.
    std::uint64_t next_pass() { return ++pass_; }

    outcome run() {
        outcome o;
        o.finished = console::run(host, cizim::main, [&](console::session& s) { o.screen = s.model; });
        return o;
    }

    console::headless_host host;

private:
    std::uint64_t pass_ = 0;
};

inline int fg(console::cell c) { return c.attr & 0x0F; }
inline int bg(console::cell c) { return (c.attr >> 4) & 0x07; }

// A glyph in its own colours shows; a blank, or a glyph drawn in the colour
// of its background, shows only the background.
inline bool shows_glyph(console::cell c) {
    return c.ch != ' ' && c.ch != 0 && c.ch != 0xFF && fg(c) != bg(c);
}

// A glyph shown as it is; blanks where only the background shows.
inline char32_t seen(console::cell c) { return shows_glyph(c) ? cp857::glyph(c.ch) : U' '; }
// The foreground colour of a shown glyph, '.' where only the background shows.
inline char seen_colour(console::cell c) { return shows_glyph(c) ? testkit::hex(fg(c)) : '.'; }
inline char background(console::cell c) { return testkit::hex(bg(c)); }

// What row `y` shows from column x1 to x2: its glyphs, blanks where only the
// background shows.
inline std::string text(const console::screen& s, int y, int x1, int x2) {
    return testkit::row(s, y, x1, x2, seen);
}
inline std::string colours(const console::screen& s, int y, int x1, int x2) {
    return testkit::row(s, y, x1, x2, seen_colour);
}
inline std::string backgrounds(const console::screen& s, int y, int x1, int x2) {
    return testkit::row(s, y, x1, x2, background);
}

// The whole screen as seen: per cell its glyph and colour, or its
// background alone where no glyph shows.
inline std::vector<std::string> picture(const console::screen& s) {
    return testkit::rows(s, seen, seen_colour, background);
}

} // namespace cizim_test

// SPDX-License-Identifier: GPL-2.0-or-later
// The reference drawer: the same frames drawn through ncurses, as a curses
// port of the programs would draw them, counting what its refresh writes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "console/screen.hpp"

namespace bench {

// A picture as the user sees it, the mouse cursor already drawn in.
struct picture {
    int cols = 80;
    int rows = 25;
    std::vector<console::cell> cells;
};

class curses_peer {
public:
    // A curses screen of `cols` x `rows` on an xterm-256color terminal
    // (xterm-16color where `sixteen`) whose output goes to a file.
    curses_peer(int cols, int rows, bool sixteen = false);
    ~curses_peer();
    curses_peer(const curses_peer&) = delete;
    curses_peer& operator=(const curses_peer&) = delete;

    // Puts `p` into the curses window and refreshes; returns the bytes the
    // refresh wrote.
    std::size_t draw(const picture& p);
    // What the terminal was sent so far, set-up included.
    std::string written() const;

private:
    std::size_t file_size() const;
    std::size_t setup_bytes() const;
    short pair_of(std::uint8_t attr);

    std::FILE* out_ = nullptr;
    std::FILE* in_ = nullptr;
    void* screen_ = nullptr; // SCREEN*, kept out of this header with the curses macros
    std::vector<bool> pair_made_;
    bool first_ = true;
    bool sixteen_ = false;
};

} // namespace bench

// SPDX-License-Identifier: GPL-2.0-or-later
// A terminal emulator (libvterm) that reads what a drawer wrote, so the bench
// can check that both drawers put the same picture on the screen: byte
// counts compare only when the pictures agree.
#pragma once

#include <string>
#include <string_view>

#include "console/render.hpp"
#include "curses_peer.hpp"

struct VTerm;

namespace bench {

class emulator {
public:
    emulator(int cols, int rows);
    ~emulator();
    emulator(const emulator&) = delete;
    emulator& operator=(const emulator&) = delete;

    void feed(std::string_view bytes);
    // Empty when the screen shows `want` in the colours of `depth`; else
    // the first cell that differs. A blank compares by its background alone.
    std::string differs(const picture& want, console::colour_depth depth) const;

private:
    VTerm* vt_;
    int cols_, rows_;
};

} // namespace bench

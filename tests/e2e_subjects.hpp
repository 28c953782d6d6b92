// SPDX-License-Identifier: GPL-2.0-or-later
// Both programs as subjects of the same end-to-end run: how each is started
// and how the test knows its first picture is up.
#pragma once

#include <functional>
#include <string>

#include "e2e_checks.hpp"
#include "e2e_program.hpp"

namespace e2e {

struct subject {
    const char* name;
    const std::string& binary;
    int rows;
    bool mouse;
    std::function<bool(const program&)> picture_up;
};

inline bool game_title_up(const program& p) { return pc_text(p.screen, 23, 10, 1, 40) == "T"; }
inline bool drawing_up(const program& p) {
    return seen_glyph(p.screen.at(79, 48)) == U'█' && p.screen.at(1, 46).ch == U'Ç';
}

inline const subject subjects[] = {
    {"reelmatik", reelmatik_binary, 25, false, game_title_up},
    {"cizim", cizim_binary, 50, true, drawing_up},
};

} // namespace e2e

// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse question to the terminal and what its answers say. The answers
// come back with the keys, through the one decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/decoder.hpp"

namespace console {

// DECRQM for mode 1000 (normal mouse tracking), asked only of a terminal
// whose first answers show that it knows DECRQM: one that does not prints
// its last letter.
inline constexpr std::string_view mouse_question = "\x1b[?1000$p";
// The primary device attributes, which every terminal that answers
// anything answers, and after what was asked before them: their answer
// ends each step of the round.
inline constexpr std::string_view attributes_question = "\x1b[c";
// How long the round of questions may take: a terminal that has not
// answered its first step by then is silent. Long enough for a remote
// link's round trip; a terminal nearby answers within milliseconds.
inline constexpr std::int64_t round_wait_us = 1'000'000;

struct mouse_answers {
    std::optional<int> mode_1000; // DECRQM's value: 0 unknown mode, 1-4 known

    void take(const input_event& e) {
        if (e.type == input_event::kind::reply && e.reply == reply_kind::mode && e.mode == 1000)
            mode_1000 = e.value;
    }
};

// Presence from the DECRQM answer where there is one (set or reset: the mode
// is known; permanently reset or unknown: it is not), else `by_type`.
inline bool mouse_present(const mouse_answers& a, bool by_type) {
    if (a.mode_1000) return *a.mode_1000 >= 1 && *a.mode_1000 <= 3;
    return by_type;
}

} // namespace console

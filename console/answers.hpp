// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse question to the terminal and what its answers say. The answers
// come back with the keys, through the one decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/decoder.hpp"

namespace console {

// DECRQM for mode 1000 (normal mouse tracking), then the primary device
// attributes, which every terminal answers, so that its answer ends the
// wait for the first.
inline constexpr std::string_view mouse_question = "\x1b[?1000$p\x1b[c";
// The primary device attributes alone, to end a round of other questions.
inline constexpr std::string_view attributes_question = "\x1b[c";
// How long the session waits for the terminal to answer it.
inline constexpr std::int64_t mouse_answer_wait_us = 100'000;

struct mouse_answers {
    std::optional<int> mode_1000; // DECRQM's value: 0 unknown mode, 1-4 known
    bool attributes = false;      // the device attributes came: nothing more will

    void take(const input_event& e) {
        if (e.type != input_event::kind::reply) return;
        if (e.reply == reply_kind::mode && e.mode == 1000) mode_1000 = e.value;
        if (e.reply == reply_kind::primary_attributes) attributes = true;
    }
};

// Presence from the DECRQM answer where there is one (set or reset: the mode
// is known; permanently reset or unknown: it is not), else `by_type`.
inline bool mouse_present(const mouse_answers& a, bool by_type) {
    if (a.mode_1000) return *a.mode_1000 >= 1 && *a.mode_1000 <= 3;
    return by_type;
}

} // namespace console

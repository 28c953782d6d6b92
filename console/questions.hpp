// SPDX-License-Identifier: GPL-2.0-or-later
// The questions the console asks the terminal and what it makes of the
// answers. The answers come back with the keys, through the one decoder;
// the session collects them while it waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decoder.hpp"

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

class host;

// The one round of questions to the terminal: the host's own questions, and
// the mouse question where the program asks it, go out at once, ended by the
// device attributes, which every terminal answers; the round ends with that
// answer or after its time. Answers come back with the keys: the session
// hands each one over as its reads bring them in.
class question_round {
public:
    explicit question_round(host& h) : host_(h) {}
    // After a picture: the host's questions, the first time, so that the
    // picture stands while they are answered. Nothing waits for the answers.
    void after_picture();
    // The mouse question, with the host's questions if they are still to
    // ask; the caller reads the terminal while the round is open.
    void ask_about_mouse();
    // Ends the round and settles, from its answers, whether a mouse is there.
    void settle_mouse();
    // Every answer the session decodes.
    void take(const input_event& reply);
    // The round's time is up; the clock only when it matters (a browser's
    // clock is a call out of the module).
    void check_time();

    bool open() const { return open_; }
    std::int64_t ends_at_us() const { return ends_at_us_; }
    // The terminal still owes the device attributes: a string it sends may
    // be an answer, and is waited for.
    bool answer_owed() const { return open_ || attributes_owed_; }
    const std::optional<bool>& mouse_found() const { return mouse_found_; }

private:
    void ask(std::string questions, bool mouse);
    void end();

    host& host_;
    mouse_answers answers_;
    std::optional<bool> mouse_found_;
    bool asked_ = false; // the host's questions went out
    bool open_ = false;
    bool attributes_owed_ = false;
    std::int64_t ends_at_us_ = 0;
};

// Presence from the DECRQM answer where there is one (set or reset: the mode
// is known; permanently reset or unknown: it is not), else `by_type`.
inline bool mouse_present(const mouse_answers& a, bool by_type) {
    if (a.mode_1000) return *a.mode_1000 >= 1 && *a.mode_1000 <= 3;
    return by_type;
}

} // namespace console

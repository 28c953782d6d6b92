// SPDX-License-Identifier: GPL-2.0-or-later
// The one round of questions the console asks the terminal: the host's own
// and the mouse question. The session collects the answers while it waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/answers.hpp"
#include "console/host.hpp"

namespace console {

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

} // namespace console

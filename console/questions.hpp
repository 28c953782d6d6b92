// SPDX-License-Identifier: GPL-2.0-or-later
// The one round of questions the console asks the terminal at start: first
// the harmless ones every terminal answers or ignores, then only what the
// terminal's first answers show it to answer. The session collects the
// answers while it waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/answers.hpp"
#include "console/host.hpp"

namespace console {

// The round goes in two steps, each ended by the device attributes, which
// every terminal that answers anything answers last: the host's first
// questions (the terminal's type and name), then the further ones its
// answers show it to know (the mouse mode, the colour read back). A
// terminal that answers nothing within the round's second is silent: it
// owes nothing more, and nothing waits for it. Answers come back with the
// keys: the session hands each one over as its reads bring them in.
class question_round {
public:
    explicit question_round(host& h) : host_(h) {}
    // After a picture: the round, the first time, so that the picture
    // stands while it is answered. Nothing waits for the answers.
    void after_picture();
    // The round with the mouse question in its second step, if it has not
    // begun yet; the caller reads the terminal while the round is open.
    void ask_about_mouse();
    // Ends the round and settles, from its answers, whether a mouse is there.
    void settle_mouse();
    // Every answer the session decodes.
    void take(const input_event& reply);
    // The round's time is up; the clock only when it matters (a browser's
    // clock is a call out of the module).
    void check_time();

    bool open() const { return step_ != step::none; }
    std::int64_t ends_at_us() const { return ends_at_us_; }
    // The terminal owes an answer within the round's time: a string it
    // sends may be an answer, and an Esc may begin one, so both wait longer.
    bool answer_owed() const { return open(); }
    const std::optional<bool>& mouse_found() const { return mouse_found_; }

private:
    enum class step : std::uint8_t { none, first, further };
    void begin(bool mouse);
    void send(std::string_view questions, step s);
    void next();
    void end();

    host& host_;
    mouse_answers answers_;
    std::optional<bool> mouse_found_;
    bool begun_ = false; // the round went out (or had nothing to ask)
    bool mouse_ = false; // the mouse question belongs in its second step
    step step_ = step::none;
    bool attributes_owed_ = false; // the device attributes asked last are still to come
    std::int64_t ends_at_us_ = 0;
};

} // namespace console

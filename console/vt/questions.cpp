// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/vt/questions.hpp"

#include <algorithm>

namespace console {

void question_round::after_picture() {
    shown_ = true;
    if (!begun_) begin(mouse_);
}

void question_round::ask_about_mouse() {
    mouse_ = true;
    if (shown_ && !begun_) begin(true);
}

bool question_round::settle_mouse() {
    end();
    if (!mouse_found_) mouse_found_ = asker_.open_mouse(answers_);
    return *mouse_found_;
}

// A program without the mouse question asks only what its host asks; one
// with it asks at least for the device attributes, so that a silent
// terminal is told from one that answers.
void question_round::begin(bool mouse) {
    begun_ = true;
    answers_ = {};
    const std::string first = asker_.terminal_questions();
    if (first.empty() && !(mouse && asker_.may_ask_mouse())) return asker_.questions_done();
    ends_at_us_ = asker_.now_us() + round_wait_us;
    send(first, step::first);
}

void question_round::send(std::string_view questions, step s) {
    step_ = s;
    attributes_owed_ = true;
    asker_.send(std::string(questions) + std::string(attributes_question));
}

// The first answers are in: what the terminal showed it knows is asked next.
void question_round::next() {
    const std::string further = asker_.further_questions(mouse_);
    if (further.empty()) return end();
    send(further, step::further);
}

void question_round::take(const input_event& reply) {
    answers_.take(reply);
    const bool attributes = reply.reply == reply_kind::primary_attributes;
    // The device attributes end what the terminal owes even after the
    // round: a late answer must not be waited for on the way out.
    if (open() || (attributes_owed_ && attributes)) asker_.answered(reply);
    if (!attributes) return;
    attributes_owed_ = false;
    if (step_ == step::first) next();
    else if (step_ == step::further) end();
}

std::int64_t question_round::clamp_wait(std::int64_t timeout_us) {
    if (!open()) return timeout_us;
    return std::min(timeout_us, std::max<std::int64_t>(ends_at_us_ - asker_.now_us(), 0));
}

void question_round::check_time() {
    if (open() && asker_.now_us() >= ends_at_us_) end();
}

void question_round::end() {
    if (!open()) return;
    step_ = step::none;
    asker_.questions_done();
}

} // namespace console

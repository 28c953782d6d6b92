// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/questions.hpp"

namespace console {

void question_round::after_picture() {
    if (!begun_) begin(false);
}

void question_round::ask_about_mouse() {
    mouse_ = true;
    if (!begun_) begin(true);
}

void question_round::settle_mouse() {
    end();
    mouse_found_ = host_.open_mouse(answers_);
}

// A program without the mouse question asks only what its host asks; one
// with it asks at least for the device attributes, so that a silent
// terminal is told from one that answers.
void question_round::begin(bool mouse) {
    begun_ = true;
    answers_ = {};
    const std::string first = host_.terminal_questions();
    if (first.empty() && !(mouse && host_.may_ask_mouse())) return host_.questions_done();
    ends_at_us_ = host_.now_us() + round_wait_us;
    send(first, step::first);
}

void question_round::send(std::string_view questions, step s) {
    step_ = s;
    attributes_owed_ = true;
    host_.send(std::string(questions) + std::string(attributes_question));
}

// The first answers are in: what the terminal showed it knows is asked next.
void question_round::next() {
    const std::string further = host_.further_questions(mouse_);
    if (further.empty()) return end();
    send(further, step::further);
}

void question_round::take(const input_event& reply) {
    answers_.take(reply);
    const bool attributes = reply.reply == reply_kind::primary_attributes;
    // The device attributes end what the terminal owes even after the
    // round: a late answer must not be waited for on the way out.
    if (open() || (attributes_owed_ && attributes)) host_.answered(reply);
    if (!attributes) return;
    attributes_owed_ = false;
    if (step_ == step::first) next();
    else if (step_ == step::further) end();
}

void question_round::check_time() {
    if (open() && host_.now_us() >= ends_at_us_) end();
}

void question_round::end() {
    if (!open()) return;
    step_ = step::none;
    host_.questions_done();
}

} // namespace console

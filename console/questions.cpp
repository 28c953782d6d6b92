// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/questions.hpp"

namespace console {

void question_round::after_picture() {
    if (!asked_) ask(host_.terminal_questions(), false);
}

void question_round::ask_about_mouse() {
    ask(asked_ ? std::string() : host_.terminal_questions(), host_.may_ask_mouse());
}

void question_round::settle_mouse() {
    end();
    mouse_found_ = host_.open_mouse(answers_);
}

// Without the mouse question nothing waits for the answers: the program goes
// on, and they are taken as its own reads bring them in.
void question_round::ask(std::string questions, bool mouse) {
    asked_ = true;
    answers_ = {};
    if (mouse) questions += mouse_question;
    else if (!questions.empty()) questions += attributes_question;
    if (questions.empty()) return host_.questions_done();
    open_ = true;
    attributes_owed_ = true;
    host_.send(questions);
    ends_at_us_ = host_.now_us() + mouse_answer_wait_us;
}

void question_round::take(const input_event& reply) {
    answers_.take(reply);
    const bool attributes = reply.reply == reply_kind::primary_attributes;
    // The device attributes end what the terminal owes even after the
    // round: a late answer must not be waited for on the way out.
    if (open_ || (attributes_owed_ && attributes)) host_.answered(reply);
    if (attributes) attributes_owed_ = false;
    if (open_ && answers_.attributes) end();
}

void question_round::check_time() {
    if (open_ && host_.now_us() >= ends_at_us_) end();
}

void question_round::end() {
    if (!open_) return;
    open_ = false;
    host_.questions_done();
}

} // namespace console

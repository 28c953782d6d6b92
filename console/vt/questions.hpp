// SPDX-License-Identifier: GPL-2.0-or-later
// The one round of questions a terminal's side of a host asks at start:
// first the harmless ones every terminal answers or ignores, then only what
// the terminal's first answers show it to answer. The host owns its round:
// it starts it after its first picture, hands it the answers the session
// decodes from its bytes, and keeps its waits within the round's time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/host.hpp"
#include "console/vt/answers.hpp"

namespace console {

static_assert(round_wait_us <= input_source::asking_limit_us, "the session reads on for the whole round");

// The round goes in two steps, each ended by the device attributes, which
// every terminal that answers anything answers last: the host's first
// questions (the terminal's type and name), then the further ones its
// answers show it to know (the mouse mode, the colour read back). A
// terminal that answers nothing within the round's second is silent: it
// owes nothing more, and nothing waits for it. Answers come back with the
// keys, through the session's one decoder.
class question_round {
public:
    // What a round asks through: the terminal's side of its host.
    class asker {
    public:
        virtual ~asker() = default;
        virtual std::int64_t now_us() = 0;
        // Writes `bytes` to the terminal as they are.
        virtual void send(std::string_view bytes) = 0;
        // Whether the terminal is worth asking about at all where the
        // program asks about the mouse (the round then asks at least for
        // the device attributes, and what further_questions gives); a
        // terminal that would print the questions is not asked.
        virtual bool may_ask_mouse() = 0;
        // Whether a mouse can be reported, from what the terminal answered
        // (all empty when it was not asked); when it can, reporting is
        // switched on. Called once.
        virtual bool open_mouse(const mouse_answers& a) = 0;
        // The first questions (the terminal's type, its name), harmless to
        // any terminal; empty: none.
        virtual std::string terminal_questions() { return {}; }
        // After the answers to the first questions: what the terminal
        // showed it answers, the mouse question among them where `mouse`
        // (the program asks about the mouse); empty: nothing more.
        virtual std::string further_questions(bool /*mouse*/) { return {}; }
        // Each answer that came in the round, and its device attributes
        // whenever they come.
        virtual void answered(const input_event& /*reply*/) {}
        // The round is over: the device attributes came, or the wait ran out.
        virtual void questions_done() {}
    };

    explicit question_round(asker& a) : asker_(a) {}
    // After each picture: the round, the first time, so that the picture
    // stands while it is answered. Nothing waits for the answers.
    void after_picture();
    // The program looks for a mouse: the round carries the mouse question
    // in its second step, if it has not begun yet (at the next picture,
    // where none was shown yet); the session reads on while it is open.
    void ask_about_mouse();
    // Ends the round and settles, from its answers, whether a mouse is
    // there; the first time only, after that the same again.
    bool settle_mouse();
    // Every answer the session decodes.
    void take(const input_event& reply);
    // A wait of the host, kept within the round's time.
    std::int64_t clamp_wait(std::int64_t timeout_us);
    // After a read: the round's time is up. The clock only when it matters
    // (a host's clock may be costly to reach).
    void check_time();

    bool open() const { return step_ != step::none; }
    std::int64_t ends_at_us() const { return ends_at_us_; }
    // The terminal owes an answer within the round's time: a string it
    // sends may be an answer, and an Esc may begin one, so both wait longer.
    bool answer_owed() const { return open(); }

private:
    enum class step : std::uint8_t { none, first, further };
    void begin(bool mouse);
    void send(std::string_view questions, step s);
    void next();
    void end();

    asker& asker_;
    mouse_answers answers_;
    std::optional<bool> mouse_found_;
    bool shown_ = false; // a picture was shown
    bool begun_ = false; // the round went out (or had nothing to ask)
    bool mouse_ = false; // the mouse question belongs in its second step
    step step_ = step::none;
    bool attributes_owed_ = false; // the device attributes asked last are still to come
    std::int64_t ends_at_us_ = 0;
};

} // namespace console

// SPDX-License-Identifier: GPL-2.0-or-later
// The host on the user's terminal: raw input, frames written whole in one
// write, waits on the monotonic clock, the mouse reported by the terminal,
// and the terminal given back on every way out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <termios.h>

#include "console/host.hpp"
#include "console/terminal/pacing.hpp"
#include "console/terminal/probe.hpp"
#include "console/vt/questions.hpp"
#include "console/vt/render.hpp"

namespace console {

// Its one input source is the terminal: its bytes, for the session's
// decoder, and the round of questions asked of it.
class terminal_host final : public display, public clock, public input_source, private question_round::asker {
public:
    // Takes the terminal on `in_fd` (input) and `out_fd` (output), both
    // terminals; `term` and `colorterm` are the environment's TERM and
    // COLORTERM, `names` what else it says of the emulator, `codeset` the
    // locale's character set. The terminal's description comes from these
    // and the system's terminfo entry for `term`; `notice` is the too-small
    // notice in the user's language.
    terminal_host(int in_fd, int out_fd, std::string term, std::string_view colorterm,
                  const probe::emulator_names& names, std::string_view codeset, notice_words notice = {});
    ~terminal_host() override;
    terminal_host(const terminal_host&) = delete;
    terminal_host& operator=(const terminal_host&) = delete;

    // --- display ---
    void present(const frame& f) override;
    bool picture_lost() override;
    bool picture_hidden() override;
    // --- clock ---
    std::int64_t now_us() override;
    std::int64_t wall_seconds() override;
    // --- input ---
    input_got read(input_room room, std::int64_t timeout_us, read_reason why) override;
    mouse_units mouse_position(const input_event& report, shape screen) override;
    std::optional<byte_keys> eight_bit_keys() override { return keys_of(terminal_.glyphs); }
    void ask_about_mouse() override { round_.ask_about_mouse(); }
    bool asking() override { return round_.open(); }
    bool mouse_present() override { return round_.settle_mouse(); }
    void answer(const input_event& reply) override;
    bool answer_owed() override { return round_.answer_owed(); }

    // The terminal as it was found: modes off, colours reset, cursor shown,
    // the prompt below the picture, the settings back. Once; later calls do
    // nothing.
    void give_back();

private:
    // --- the round of questions ---
    void send(std::string_view bytes) override;
    bool may_ask_mouse() override;
    bool open_mouse(const mouse_answers& a) override;
    std::string terminal_questions() override;
    std::string further_questions(bool mouse) override;
    void answered(const input_event& reply) override;
    void questions_done() override;

    std::size_t read_terminal(std::span<std::uint8_t> buf, std::int64_t timeout_us, read_reason why);
    void draw(const frame& f, bool may_ask = true);
    void hold(const frame& f);
    void draw_held();
    void await_own_answer();
    std::size_t queued() const;
    std::size_t read_input(std::span<std::uint8_t> buf, std::int64_t timeout_us, bool on_time);
    void write_all(std::string_view bytes);
    void update_size();
    void keep_restore();
    void ask_for_room(const frame& f, std::string& out);
    bool wait_readable(std::int64_t timeout_us, bool on_time = true);

    int in_;
    int out_;
    std::string term_;
    probe::emulator_names names_;
    terminfo_entry entry_;
    probe::asking asking_;
    termios saved_{};
    terminal_description terminal_; // what the terminal is taken to be: its colours, its abilities
    renderer render_;
    probe::terminal_answers answers_; // what it said of itself in the round of questions
    bool colour_asked_ = false;       // the questions set a colour: the pen is not what the renderer knows
    bool asked_ = false;              // questions went out: the terminal may have printed some of them
    bool settled_ = false;            // the round of questions is over: the answers say what the terminal is
    shape size_;
    // The screen (the mode's size in cells) of the last frame, and whether
    // the terminal was asked to make room for it: once a screen, never again
    // when the user resizes the window.
    shape screen_{0, 0};
    bool room_asked_ = false;
    shape needed_{0, 0}; // the terminal columns and rows the last frame needs
    std::string out_buf_;
    bool lost_ = false;     // the picture on the terminal is lost, for picture_lost
    bool mouse_on_ = false; // the terminal reports the mouse
    bool given_back_ = false;
    // A frame the terminal was too far behind for, kept until it catches
    // up; a newer one takes its place (the merged picture).
    pacing pacing_;
    frame held_{};
    std::vector<cell> held_cells_;
    bool holding_ = false;
    std::int64_t round_asked_us_ = -1; // when the round's device attributes were asked
    question_round round_{*this};
};

} // namespace console

// SPDX-License-Identifier: GPL-2.0-or-later
// The headless host: the console with no terminal, for the tests. A virtual
// clock that every wait advances at once, input scripted at virtual times
// (as the bytes a terminal would send), a log of the program's waits, counts
// of the mouse driver's calls, and the frames it was asked to show. It plays
// a terminal: it draws through the terminal's renderer, asks its round of
// questions and reads mouse reports in the terminal's columns (or, with its
// option, in the page's pixels).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "console/host.hpp"
#include "console/vt/questions.hpp"
#include "console/vt/render.hpp"

namespace console {

// Thrown by the headless host when the program waits for input that the
// script will never give; `run` catches it.
struct script_end {};

class headless_host final : public display, public clock, public input_source, private question_round::asker {
public:
    struct options {
        bool mouse = true;                             // what service 0 finds without an answer
        bool ask_mouse = false;                        // the mouse question is asked after the first answers
        std::int64_t wall_start = 1'000'000'000;       // `time` at virtual 0
        colour_depth depth = colour_depth::palette256; // for the byte counts
        shape size{80, 50};
        bool keep_frames = false;                        // keep a copy of every frame shown
        std::int64_t time_limit_ms = 24LL * 3600 * 1000; // a runaway program ends here
        capabilities caps{};                             // of the terminal the counts are for
        // The session's pause between zero-wait looks that found nothing. The
        // virtual clock stands still through a pass of a polling loop, so by
        // default every look reads, as if each pass took longer than the pause.
        std::int64_t look_again_us = 0;
        std::string questions{};        // the host's first questions about the terminal, asked in the round
        bool pointer_in_pixels = false; // the SGR mouse reports are in pixels, as the page sends them
        // An input flag, as the page keeps: quiet polls then skip the host,
        // so input after a call of service 5 comes only at a poll that looks.
        bool input_waiting = false;
        bool log_reads = false; // keep a record of every read that may wait
    };
    // One read of the terminal that was let wait: when it began, how long
    // it might wait, why, and when it ended with how many bytes.
    struct read_record {
        std::int64_t at_us;
        std::int64_t timeout_us;
        read_reason why;
        std::int64_t end_us;
        std::size_t bytes;
    };
    headless_host();
    explicit headless_host(const options& o);

    // --- the script ---
    // `bytes` arrive at virtual time `ms` (they reach the program at its
    // first read at or after that time).
    void input_at(std::int64_t ms, std::string bytes);
    // `bytes` arrive right after the `count`-th call (1-based, counted from
    // the start) of mouse service `service`.
    // With `then_service`, `then` comes right after the next call of that
    // service that follows (the two halves of a click in two reads, one poll
    // apart).
    void input_after_call(int service, std::uint64_t count, std::string bytes, int then_service = -1,
                          std::string then = {});
    // `bytes` arrive `ms` after the `count`-th call of mouse service
    // `service` (during a wait the program makes after it, say).
    void input_ms_after_call(int service, std::uint64_t count, std::int64_t ms, std::string bytes);
    // The terminal becomes `size` at virtual time `ms`, as a resize that
    // ends the wait going on then; the picture on it is lost.
    void resize_at(std::int64_t ms, shape size);

    // --- what happened ---
    std::int64_t now_ms() const { return now_us_ / 1000; }
    const options& settings() const { return opts_; }
    const std::vector<wait_record>& waits() const { return waits_; } // delays and getch
    std::vector<int> delays() const;                                 // the values of the delays, in order
    std::uint64_t mouse_calls(int service) const;
    std::uint64_t kbhit_calls() const { return kbhits_; }
    const std::vector<read_record>& reads() const { return reads_; } // with log_reads
    std::uint64_t frames_shown() const { return frames_; }
    std::uint64_t bytes_rendered() const { return bytes_; }
    const std::string& last_render() const { return last_render_; }
    const std::string& sent() const { return sent_; } // what the program asked the terminal
    struct kept_frame {
        int cols, rows;
        std::vector<cell> cells;
        bool cursor_visible, mouse_visible;
        int mouse_x, mouse_y;
        bool redraw_all; // every cell drawn: the picture on the terminal was lost
    };
    const std::vector<kept_frame>& kept_frames() const { return kept_; }
    void set_wall(std::int64_t seconds_at_now); // `time` reads this from now on

    // The kinds of answer the round brought, and how many rounds ended.
    const std::vector<reply_kind>& answered() const { return answered_; }
    int rounds() const { return rounds_; }

    // --- display ---
    void present(const frame& f) override;
    bool picture_lost() override { return std::exchange(lost_, false); }
    bool picture_hidden() override {
        return opts_.size.cols < needed_.cols || opts_.size.rows < needed_.rows;
    }
    // --- clock ---
    std::int64_t now_us() override { return now_us_; }
    std::int64_t wall_seconds() override;
    void note(const wait_record& w) override;
    // --- input ---
    input_got read(input_room room, std::int64_t timeout_us, read_reason why) override;
    mouse_units mouse_position(const input_event& report, shape screen) override;
    const int* input_waiting() override { return opts_.input_waiting ? &input_waiting_ : nullptr; }
    void ask_about_mouse() override { round_.ask_about_mouse(); }
    bool asking() override { return round_.open(); }
    bool mouse_present() override { return round_.settle_mouse(); }
    void answer(const input_event& reply) override;
    bool answer_owed() override { return round_.answer_owed(); }

private:
    // --- the terminal it plays, asked ---
    void send(std::string_view bytes) override { sent_ += bytes; }
    bool may_ask_mouse() override { return opts_.ask_mouse; }
    bool open_mouse(const mouse_answers& a) override { return console::mouse_present(a, opts_.mouse); }
    std::string terminal_questions() override { return opts_.questions; }
    std::string further_questions(bool mouse) override {
        return mouse && opts_.ask_mouse ? std::string(mouse_question) : std::string();
    }
    void answered(const input_event& reply) override { answered_.push_back(reply.reply); }
    void questions_done() override { ++rounds_; }
    // The input flag is up while bytes wait, and while the round waits for
    // its end, which a read must see.
    void raise_flag() { input_waiting_ = !ready_.empty() || round_.open() ? 1 : 0; }

    std::vector<reply_kind> answered_;
    int rounds_ = 0;
    struct timed {
        std::int64_t us;
        std::string bytes;
        std::optional<shape> size; // a resize instead of bytes
    };
    struct after_call {
        int service;
        std::uint64_t count;
        std::string bytes;
        int then_service = -1;
        std::string then{};
        std::int64_t later_us = 0;
    };
    void schedule(timed t);
    std::size_t take(std::span<std::uint8_t> buf, std::int64_t timeout_us, read_reason why);

    options opts_;
    renderer render_;
    std::int64_t now_us_ = 0;
    std::int64_t wall_base_ = 0; // wall seconds at wall_base_us_
    std::int64_t wall_base_us_ = 0;
    std::deque<timed> script_;
    std::vector<after_call> after_;
    std::string ready_; // bytes that have arrived and wait to be read
    std::vector<wait_record> waits_;
    std::vector<read_record> reads_;
    std::uint64_t calls_[6]{};
    std::uint64_t kbhits_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t bytes_ = 0;
    std::string last_render_;
    std::string sent_;
    bool lost_ = false;
    shape needed_{0, 0};    // what the last frame needs of the terminal
    int input_waiting_ = 0; // bytes are ready, or the round is open
    std::vector<kept_frame> kept_;
    question_round round_{*this};
};

// Runs `program` on a fresh session over `h` until it returns (true) or its
// script runs out (false). `look` is then called with the session, so a test
// can read the screen model.
bool run(headless_host& h, void (*program)(), const std::function<void(session&)>& look = {});

// The bytes a terminal sends, for scripts.
namespace term {
inline constexpr std::string_view up = "\x1b[A", down = "\x1b[B", right = "\x1b[C", left = "\x1b[D";
inline constexpr std::string_view enter = "\r", esc = "\x1b";
// SGR mouse reports at 1-based terminal cell (col, row), or 1-based pixel
// from a host whose reports are in pixels; button 0 left, 1 middle, 2 right.
std::string sgr_press(int button, int col, int row);
std::string sgr_release(int button, int col, int row);
std::string sgr_move(int col, int row, int held_button = -1); // -1: no button held
} // namespace term

} // namespace console

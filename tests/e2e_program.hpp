// SPDX-License-Identifier: GPL-2.0-or-later
// Test helper: one of the real program binaries running in a pseudo-terminal
// the test opens, with the emulator of testkit/emulator.hpp as its terminal. All
// the program writes goes into the emulator; what the emulator answers (the
// device attributes, the mouse-mode question) goes back, as a terminal
// would send it, unless the test plays a terminal that does not answer.
// Several programs may run at once: waiting on one keeps reading all.
#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "console/palette.hpp"
#include "pty_util.hpp"
#include "testkit/emulator.hpp"
#include "testkit/snapshot.hpp"

namespace e2e {

using testkit::emulator;
using testkit::rgb;
using testkit::shown_cell;

inline const std::string reelmatik_binary = E2E_REELMATIK_BINARY;
inline const std::string cizim_binary = E2E_CIZIM_BINARY;

// How the terminal answers the program's questions.
enum class answers {
    emulator,   // as libvterm does, which answers like xterm (DECRQM and the device attributes)
    attributes, // the device attributes only, as the Linux console does
    none,       // nothing: the program's wait runs out
};

struct run_options {
    int cols = 80;
    int rows = 25;
    std::string term = "xterm-256color";
    std::optional<std::string> colorterm; // unset unless given
    answers answer = answers::emulator;
    bool as_job = false; // in its own process group under a shell-like leader (for stops)
    pty_util::job_after_stop after_stop = pty_util::job_after_stop::wait;
    int kill_signal = SIGTERM;
    int linger_ms = 0;                  // the leader holds the terminal this long after the job ended
    std::vector<int> ignored_signals{}; // ignored from the start, as under nohup
    std::vector<std::string> args;      // after the program's name
    pty_util::environment extra_env;
    bool utf8 = true; // the emulator reads UTF-8
    // The emulator's DCS answers (DECRQSS: libvterm holds a 24-bit colour)
    // go back too; without them the terminal is judged by its type alone.
    bool dcs_answers = false;
    // The terminal played: its answer to DA2 in place of libvterm's own
    // ("\x1b[>41;379;0c" for xterm 379), and its answer to XTVERSION, which
    // libvterm does not answer; empty: libvterm's.
    std::string secondary_answer{};
    std::string version_answer{};
    // What a terminal prints at its cursor when it does not know a question
    // (zutty's "p" for DECRQM), shown after each step of questions.
    std::string printed_after_questions{};
    // The terminal's answers reach the program this much later, as over a
    // remote link (each one is held by the test's relay meanwhile).
    int answer_delay_ms = 0;
};

// `replies` without its DCS strings (ESC P ... ESC \).
inline std::string without_dcs(const std::string& replies) {
    std::string out;
    for (std::size_t i = 0; i < replies.size();) {
        if (replies.compare(i, 2, "\x1bP") == 0) {
            const std::size_t end = replies.find("\x1b\\", i + 2);
            i = end == std::string::npos ? replies.size() : end + 2;
        } else {
            out += replies[i++];
        }
    }
    return out;
}

class program;

// The programs running now, so that a wait on one reads them all.
inline std::vector<program*>& running() {
    static std::vector<program*> all;
    return all;
}

class program {
public:
    program(std::string path, run_options o) : screen(o.cols, o.rows, o.utf8), options_(std::move(o)) {
        pty_util::options po;
        po.cols = options_.cols;
        po.rows = options_.rows;
        po.as_job = options_.as_job;
        po.after_stop = options_.after_stop;
        po.kill_signal = options_.kill_signal;
        po.linger_ms = options_.linger_ms;
        po.ignored = options_.ignored_signals;
        po.env = {{"TERM", options_.term},
                  {"COLORTERM", options_.colorterm},
                  {"TMUX", std::nullopt},
                  {"STY", std::nullopt},
                  {"TERM_PROGRAM", std::nullopt}};
        for (const auto& e : options_.extra_env) po.env.push_back(e);
        std::vector<std::string> argv{std::move(path)};
        argv.insert(argv.end(), options_.args.begin(), options_.args.end());
        pty = pty_util::start(
            [argv] {
                std::vector<char*> a;
                a.reserve(argv.size() + 1);
                for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
                a.push_back(nullptr);
                ::execv(a[0], a.data());
                return 127;
            },
            po);
        running().push_back(this);
    }
    ~program() { std::erase(running(), this); }
    program(const program&) = delete;
    program& operator=(const program&) = delete;

    emulator screen;
    std::unique_ptr<pty_util::child> pty;

    bool started() const { return pty->started(); }
    // Everything the program wrote to its terminal, and from a mark on.
    const std::string& written() const { return pty->out; }
    std::size_t mark() const { return pty->out.size(); }
    std::string written_since(std::size_t m) const { return pty->out.substr(std::min(m, pty->out.size())); }

    // Reads what every running program writes for `ms` milliseconds.
    static void pump_all(int ms) {
        const auto end = pty_util::clock::now() + std::chrono::milliseconds(ms);
        do {
            std::vector<pollfd> fds;
            for (program* p : running()) fds.push_back({p->pty->master, POLLIN, 0});
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - pty_util::clock::now());
            ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long>(left.count(), 0, 10)));
            for (program* p : running()) p->take();
        } while (pty_util::clock::now() < end);
    }
    void pump(int ms) { pump_all(ms); }

    // Reads until `done` holds; false when `timeout_ms` runs out first.
    bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000) {
        const auto end = pty_util::clock::now() + std::chrono::milliseconds(timeout_ms);
        take();
        while (!done()) {
            if (pty_util::clock::now() > end) return false;
            pump_all(10);
        }
        return true;
    }
    // Reads until `needle` has been written after `from`.
    bool wait_for_bytes(std::string_view needle, std::size_t from, int timeout_ms = 5000) {
        return wait_until(
            [&] { return pty->out.find(needle, std::min(from, pty->out.size())) != std::string::npos; },
            timeout_ms);
    }

    // Input as the emulator encodes it.
    void key(VTermKey k) {
        screen.key(k);
        send_replies();
    }
    void type_char(char32_t c) {
        screen.unichar(c);
        send_replies();
    }
    void mouse_move(int col, int row) {
        screen.mouse_move(col, row);
        send_replies();
    }
    void mouse_button(int button, bool pressed) {
        screen.mouse_button(button, pressed);
        send_replies();
    }
    // Raw bytes from the keyboard, past the emulator.
    void type_raw(std::string_view bytes) { pty->type(bytes); }
    // The bytes the emulator sent for the last key or mouse action.
    const std::string& last_input() const { return last_input_; }

    // A new terminal size: the emulator first, then the pseudo-terminal
    // (whose change sends SIGWINCH to the program), as a window does it.
    void resize(int cols, int rows) {
        take();
        screen.resize(cols, rows);
        pty->resize(cols, rows);
    }
    void signal(int sig) const { ::kill(pty->pid, sig); }
    void signal_job(int sig) const { ::kill(-pty->foreground(), sig); }

    // Waits for the end: the wait status, or -1 when it does not come.
    int wait_exit(int timeout_ms = 5000) {
        take();
        const int status = pty->wait_exit(timeout_ms);
        feed_new();
        return status;
    }

private:
    void take() {
        pty->read_once(0);
        feed_new();
        relay_due();
    }
    // Answers typed now, or held for the relay's delay.
    void reply(std::string bytes) {
        if (bytes.empty()) return;
        if (options_.answer_delay_ms <= 0) return pty->type(bytes);
        held_.push_back(
            {pty_util::clock::now() + std::chrono::milliseconds(options_.answer_delay_ms), std::move(bytes)});
    }
    void relay_due() {
        while (!held_.empty() && held_.front().first <= pty_util::clock::now()) {
            pty->type(held_.front().second);
            held_.erase(held_.begin());
        }
    }
    void feed_new() {
        if (fed_ >= pty->out.size()) return;
        const std::string_view fresh(pty->out.data() + fed_, pty->out.size() - fed_);
        screen.feed(fresh);
        fed_ = pty->out.size();
        answer(fresh);
    }
    // libvterm's own answer to DA2.
    static constexpr std::string_view libvterm_secondary = "\x1b[>0;100;0c";
    std::string played(std::string r, std::string_view fresh) const {
        const std::size_t da2 = r.find(libvterm_secondary);
        if (da2 == std::string::npos) return r;
        std::string own =
            options_.secondary_answer.empty() ? std::string(libvterm_secondary) : options_.secondary_answer;
        if (fresh.find("\x1b[>0q") != std::string_view::npos) own += options_.version_answer;
        return r.replace(da2, libvterm_secondary.size(), own);
    }
    void answer(std::string_view fresh) {
        std::string r;
        r.swap(screen.replies);
        if (!options_.printed_after_questions.empty() && fresh.find("\x1b[c") != std::string_view::npos)
            screen.feed(options_.printed_after_questions);
        switch (options_.answer) {
        case answers::emulator: reply(played(options_.dcs_answers ? r : without_dcs(r), fresh)); break;
        case answers::attributes:
            if (fresh.find("\x1b[c") != std::string_view::npos) reply("\x1b[?6c");
            break;
        case answers::none: break;
        }
    }
    void send_replies() {
        last_input_.clear();
        last_input_.swap(screen.replies);
        pty->type(last_input_);
    }

    run_options options_;
    std::size_t fed_ = 0;
    std::string last_input_;
    std::vector<std::pair<pty_util::clock::time_point, std::string>> held_; // answers on their way
};

// --- what a user sees, in PC cells -------------------------------------------

// The PC colour `i` as the VGA shows it.
inline rgb vga(int i) {
    const console::palette::rgb v = console::palette::vga[static_cast<std::size_t>(i)];
    return {v.r, v.g, v.b};
}

// The PC colour whose VGA value is nearest to what the emulator shows.
inline int nearest_pc_colour(rgb c) {
    const console::palette::rgb shown{c.r, c.g, c.b};
    int best = 0;
    for (int i = 1; i < 16; ++i)
        if (console::palette::distance(shown, console::palette::vga[static_cast<std::size_t>(i)]) <
            console::palette::distance(shown, console::palette::vga[static_cast<std::size_t>(best)]))
            best = i;
    return best;
}

// The colour a cell shows, as a PC colour number, read the way the depth
// in use says: 24-bit values must be the VGA's exactly; 256-colour values
// are judged by the emulator's palette; the 16 ANSI colours by their
// number, since their RGB values are the terminal's theme.
enum class depth { ansi16, palette256, truecolor };

inline int pc_colour_of(const shown_cell& c, bool background, depth d) {
    const rgb v = background ? c.bg : c.fg;
    const int index = background ? c.bg_index : c.fg_index;
    const bool direct = background ? c.bg_direct : c.fg_direct;
    switch (d) {
    case depth::truecolor:
        if (!direct) return -1;
        for (int i = 0; i < 16; ++i)
            if (vga(i) == v) return i;
        return -1;
    case depth::palette256:
        if (index < 16) return -1; // the theme's own colours are not the PC's
        return nearest_pc_colour(v);
    case depth::ansi16: {
        // ANSI numbers red-green-blue, the PC blue-green-red.
        constexpr int pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        if (index < 0 || index > 15) return -1;
        // Eight colours: a bright foreground is the dim one in bold.
        return pc_of_ansi[index % 8] + (index >= 8 || (!background && c.bold) ? 8 : 0);
    }
    }
    return -1;
}

// A PC text attribute as the cell at PC position (x, y) shows it; -1 in a
// half when the colour is not a PC colour of this depth.
struct pc_look {
    char32_t ch;
    int fg, bg;
    bool blink;
    bool bg_hidden = false; // a full block drawn as a blank on its colour: its own background is not seen
};

// A cell that shows colour `c` all over, as the mouse cursor over a full
// block does: the block in `c`, or a blank on `c` (drawn by its background
// alone, its foreground unseen).
inline bool solid(const pc_look& l, int c) {
    return (l.ch == U'█' && l.fg == c) || (l.ch == U' ' && !l.blink && l.bg == c);
}

using testkit::pc_text;
using testkit::seen_glyph;
using testkit::terminal_col;

inline pc_look look(const emulator& e, int x, int y, int mode_cols, depth d) {
    const shown_cell c = e.at(terminal_col(x, mode_cols), y);
    const char32_t ch = seen_glyph(c);
    return {ch, pc_colour_of(c, false, d), pc_colour_of(c, true, d), c.blink, ch != c.ch};
}

} // namespace e2e

// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/terminal/host.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "console/terminal/probe.hpp"
#include "console/terminal/signals.hpp"
#include "console/vt/answers.hpp"
#include "console/vt/columns.hpp"

namespace console {

namespace {

// Any-event motion with SGR coordinates where the terminal has them; a
// terminal takes the best of these it knows and ignores the rest.
constexpr std::string_view mouse_on = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr std::string_view mouse_off = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
// The last part of a long wait, short enough for the kernel to keep it exact.
constexpr std::int64_t final_wait_us = 1'000;
// How long the way out waits for the answer to a question after a frame.
constexpr std::int64_t own_answer_at_end_us = 3'000'000;

termios raw_settings(termios t) {
    // Ctrl-C and Ctrl-Z keep their signals; Enter arrives as 13, as on the PC.
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    // The renderer's line feeds go out as they are, not as a second carriage
    // return before each.
    t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return t;
}

termios current_settings(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) throw std::system_error(errno, std::generic_category(), "tcgetattr");
    return t;
}

// tcsetattr succeeds when any of the changes took: the settings are read
// back to see that raw input is on.
bool set_settings(int fd, const termios& t) {
    termios now{};
    if (::tcsetattr(fd, TCSANOW, &t) != 0 || ::tcgetattr(fd, &now) != 0) return false;
    const tcflag_t local = ECHO | ICANON | IEXTEN | ISIG;
    const tcflag_t input = ICRNL | INLCR | IGNCR | IXON | ISTRIP;
    if ((now.c_lflag & local) == (t.c_lflag & local) && (now.c_iflag & input) == (t.c_iflag & input) &&
        now.c_cc[VMIN] == t.c_cc[VMIN] && now.c_cc[VTIME] == t.c_cc[VTIME])
        return true;
    errno = EINVAL;
    return false;
}

// Readable with nothing to read is either a hangup or another reader that
// came first; only the first ends the program.
bool hung_up(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// A multiplexer answers the device attributes itself, at once, whatever
// the terminal outside it has shown; GNU screen also swallows what it does
// not know. Only the output queue tells how far behind they are.
bool answers_locally(std::string_view term, const probe::emulator_names& names) {
    return !names.tmux.empty() || !names.sty.empty() || term.starts_with("tmux") ||
           term.starts_with("screen");
}

terminal_description worded(terminal_description d, notice_words notice) {
    d.notice = std::move(notice);
    return d;
}

} // namespace

terminal_host::terminal_host(int in_fd, int out_fd, std::string term, std::string_view colorterm,
                             const probe::emulator_names& names, std::string_view codeset,
                             notice_words notice)
    : in_(in_fd), out_(out_fd), term_(std::move(term)), names_(names), entry_(read_terminfo(term_)),
      asking_(probe::may_ask_about_itself(term_, names)), saved_(current_settings(in_fd)),
      terminal_(worded(probe::describe(term_, colorterm, names, entry_, codeset), std::move(notice))),
      render_(terminal_), pacing_(asking_ != probe::asking::nothing && !answers_locally(term_, names)) {
    const termios raw = raw_settings(saved_);
    terminal_signals::take(in_, out_, saved_, raw);
    if (!set_settings(in_, raw)) {
        // Nothing was written yet: giving back only puts the settings back.
        const int error = errno;
        give_back();
        throw std::system_error(error, std::generic_category(), "tcsetattr");
    }
    keep_restore();
    update_size();
#ifdef __linux__
    // The kernel's default slack of 50 us would be most of a delay's error.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

terminal_host::~terminal_host() { give_back(); }

// The last picture is shown before the terminal is given back, however far
// behind it is.
void terminal_host::give_back() {
    if (given_back_) return;
    given_back_ = true;
    try {
        if (holding_) {
            holding_ = false;
            draw(held_, false);
        }
        await_own_answer();
    } catch (const std::system_error&) {
        // the terminal takes nothing more: it is given back as far as it can be
    }
    terminal_signals::give_back();
}

// The answer to a question still out would reach the shell after the end:
// the way out waits for it, while the terminal shows the last picture, a
// few seconds at most. What else comes meanwhile is typed after the end,
// and dropped with it.
void terminal_host::await_own_answer() {
    const std::int64_t end = std::min(pacing_.question_ends_us(), now_us() + own_answer_at_end_us);
    decoder answers;
    bool answered = false;
    const auto note = [&](const input_event& e) {
        answered =
            answered || (e.type == input_event::kind::reply && e.reply == reply_kind::primary_attributes);
    };
    std::array<std::uint8_t, 256> b{};
    for (std::int64_t left = end - now_us(); pacing_.owed() && !answered && left > 0; left = end - now_us()) {
        if (!wait_readable(left, false)) break;
        const ssize_t n = ::read(in_, b.data(), b.size());
        if (n <= 0) break;
        answers.feed(std::span<const std::uint8_t>(b.data(), static_cast<std::size_t>(n)), note);
    }
    if (answered) terminal_signals::set_answer_owed(false);
}

// A frame goes at once while the terminal keeps up; else it waits, and a
// newer one merges into it, so the terminal gets the newest picture when it
// has caught up, not every picture it missed.
// The first picture is followed by the round of questions.
void terminal_host::present(const frame& f) {
    needed_ = terminal_shape({f.cols, f.rows});
    if (!holding_ && !pacing_.behind(queued(), now_us())) {
        draw(f);
    } else {
        hold(f);
        draw_held();
    }
    round_.after_picture();
}

void terminal_host::hold(const frame& f) {
    const bool redraw = f.redraw_all || (holding_ && held_.redraw_all);
    const std::uint64_t bells = f.bells + (holding_ ? held_.bells : 0);
    held_cells_.assign(f.cells.begin(), f.cells.end());
    held_ = f;
    held_.cells = held_cells_;
    held_.redraw_all = redraw;
    held_.bells = bells;
    holding_ = true;
}

void terminal_host::draw_held() {
    if (!holding_ || pacing_.behind(queued(), now_us())) return;
    holding_ = false;
    draw(held_);
}

// A large frame may be followed by the device attributes question: its
// answer says when the terminal has shown the frame.
void terminal_host::draw(const frame& f, bool may_ask) {
    out_buf_.clear();
    ask_for_room(f, out_buf_);
    render_.render(f, size_, out_buf_);
    if (may_ask && pacing_.wrote(out_buf_.size(), now_us())) {
        out_buf_ += attributes_question;
        terminal_signals::set_answer_owed(true);
    }
    // The way-out bytes for this frame are in place before it is written:
    // a signal during the write (a crash one too) finds them right.
    keep_restore();
    write_all(out_buf_);
}

// A screen that does not fit asks the terminal to grow (the xterm window
// operation), once, at its first frame after the round of questions, which
// tell whether the terminal's window takes the request: a resize by the
// user later is the user's, and only the notice answers it.
void terminal_host::ask_for_room(const frame& f, std::string& out) {
    if (f.cols != screen_.cols || f.rows != screen_.rows) {
        screen_ = {f.cols, f.rows};
        room_asked_ = false;
    }
    if (room_asked_ || !settled_) return;
    room_asked_ = true;
    const shape need = terminal_shape({f.cols, f.rows});
    if ((size_.cols >= need.cols && size_.rows >= need.rows) || !probe::takes_size_request(term_, answers_))
        return;
    out += "\x1b[8;" + std::to_string(need.rows) + ";" + std::to_string(need.cols) + "t";
}

// What the terminal's driver still holds of the output; a pseudo-terminal
// counts nothing here, whatever its other side has not read.
std::size_t terminal_host::queued() const {
    int n = 0;
    return ::ioctl(out_, TIOCOUTQ, &n) == 0 && n > 0 ? static_cast<std::size_t>(n) : 0;
}

// The host's own question after a frame is answered in its turn, after
// every answer the round owes: those device attributes are the host's alone.
void terminal_host::answer(const input_event& reply) {
    if (reply.reply == reply_kind::primary_attributes && !round_.answer_owed() && pacing_.answered()) {
        terminal_signals::set_answer_owed(false);
        return;
    }
    round_.take(reply);
}

// Two terminal columns a cell in the 40-column mode.
mouse_units terminal_host::mouse_position(const input_event& report, shape screen) {
    return units_of_terminal_cell(report.col, report.row, screen);
}

// A question ending in the device attributes is owed an answer until they
// come: the way out waits for it, so that it never reaches the shell.
void terminal_host::send(std::string_view bytes) {
    asked_ = true;
    if (bytes.ends_with(attributes_question)) {
        // A terminal that answers nothing within the round's second is silent.
        const std::int64_t silent_at =
            answers_.attributes ? 0 : terminal_signals::now_ms() + round_wait_us / 1000;
        terminal_signals::set_answer_owed(true, silent_at);
        if (round_asked_us_ < 0) round_asked_us_ = now_us();
    }
    write_all(bytes);
}

// A resize or a return from a stop ends a wait (their signals come in only
// then) and is told here; the session draws the picture again.
bool terminal_host::picture_lost() {
    if (terminal_signals::take_resized()) {
        update_size();
        lost_ = true;
    }
    if (terminal_signals::take_continued()) lost_ = true;
    return std::exchange(lost_, false);
}

// A resize not told yet counts already: input read after it goes by the new size.
bool terminal_host::picture_hidden() {
    if (terminal_signals::take_resized()) {
        update_size();
        lost_ = true;
    }
    return size_.cols < needed_.cols || size_.rows < needed_.rows;
}

// A round of questions ends on time, however long the program waits for input.
input_got terminal_host::read(input_room room, std::int64_t timeout_us, read_reason why) {
    const std::size_t n = read_terminal(room.bytes, round_.clamp_wait(timeout_us), why);
    round_.check_time();
    return {.bytes = n};
}

// A held frame goes as soon as the terminal has caught up, in whatever
// wait that happens: the wait looks at the terminal again meanwhile, and
// still ends when it would have.
std::size_t terminal_host::read_terminal(std::span<std::uint8_t> buf, std::int64_t timeout_us,
                                         read_reason why) {
    // An ending signal noted (the program saves its drawing) ends it here,
    // from the program's own flow.
    terminal_signals::end_if_noted();
    // Only a delay needs its end on time; a wait for input ends when it comes.
    const bool on_time = why == read_reason::time;
    const std::int64_t deadline = now_us() + timeout_us;
    for (;;) {
        draw_held();
        const std::int64_t left = timeout_us < 0 ? -1 : std::max<std::int64_t>(deadline - now_us(), 0);
        const std::int64_t look = holding_ ? pacing_.look_again_us(queued(), now_us()) : -1;
        if (look < 0 || (left >= 0 && look >= left)) return read_input(buf, left, on_time);
        const std::int64_t look_end = now_us() + look;
        const bool readable = wait_readable(look, false);
        terminal_signals::end_if_noted();
        if (readable) return read_input(buf, 0, false);
        if (now_us() < look_end) return 0; // a signal ended the wait
    }
}

std::size_t terminal_host::read_input(std::span<std::uint8_t> buf, std::int64_t timeout_us, bool on_time) {
    const bool readable = wait_readable(timeout_us, on_time);
    terminal_signals::end_if_noted();
    if (!readable) return 0;
    const ssize_t n = ::read(in_, buf.data(), buf.size());
    if (n > 0) return static_cast<std::size_t>(n);
    if ((n < 0 && errno == EIO) || (n == 0 && hung_up(in_))) terminal_signals::hang_up();
    return 0;
}

// Waits with SIGWINCH and SIGCONT let in, so that a resize or a return from
// a stop ends the wait, whatever the program waits for; the session then
// learns of it from picture_lost and draws the picture again.
// The kernel lets a poll oversleep by a thousandth of its timeout, so a long
// wait ends with a short one: a delay then ends within microseconds.
bool terminal_host::wait_readable(std::int64_t timeout_us, bool on_time) {
    const std::int64_t deadline = now_us() + timeout_us;
    for (std::int64_t left = timeout_us; timeout_us < 0 || left >= 0; left = deadline - now_us()) {
        const std::int64_t part = on_time && left > 2 * final_wait_us ? left - final_wait_us : left;
        pollfd p{in_, POLLIN, 0};
        const timespec ts{static_cast<time_t>(part / 1'000'000), static_cast<long>(part % 1'000'000) * 1000};
        const int r = ::ppoll(&p, 1, timeout_us < 0 ? nullptr : &ts, &terminal_signals::wait_mask());
        if (r < 0) return false;
        if ((p.revents & POLLIN) != 0) return true;
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) terminal_signals::hang_up();
        if (part == left) return false;
    }
    return false;
}

std::int64_t terminal_host::now_us() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

std::int64_t terminal_host::wall_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool terminal_host::may_ask_mouse() { return probe::may_ask(term_); }

bool terminal_host::open_mouse(const mouse_answers& a) {
    const bool present = probe::may_ask(term_) && console::mouse_present(a, probe::reports_mouse(term_));
    mouse_on_ = present;
    keep_restore();
    if (present) write_all(mouse_on);
    return present;
}

// Only a terminal of the xterm kind (or mlterm) is asked about itself, and
// GNU screen only what it does not print.
std::string terminal_host::terminal_questions() { return probe::terminal_questions(asking_); }

std::string terminal_host::further_questions(bool mouse) {
    std::string q = probe::further_questions(terminal_, answers_, names_, asking_, mouse);
    colour_asked_ = q.find("\x1bP$qm") != std::string::npos;
    return q;
}

void terminal_host::answered(const input_event& reply) {
    if (reply.reply == reply_kind::primary_attributes) {
        terminal_signals::set_answer_owed(false);
        pacing_.terminal_answered(round_asked_us_ >= 0 ? now_us() - round_asked_us_ : -1);
    }
    probe::take_answer(answers_, reply);
}

// What the terminal said decides its colours and its extensions; a terminal
// that said nothing at all is silent and owes nothing. A terminal that was
// asked may have printed a question it did not know: the picture is drawn
// again whole, every cell from an absolute position, so nothing it printed
// survives.
void terminal_host::questions_done() {
    settled_ = true;
    if (!answers_.attributes) terminal_signals::set_answer_owed(false);
    const terminal_description d = probe::refined(terminal_, answers_, names_, term_, entry_);
    const bool changed = d.depth != terminal_.depth ||
                         d.caps.double_width_lines != terminal_.caps.double_width_lines ||
                         d.caps.repeat != terminal_.caps.repeat;
    if (changed || asked_ || colour_asked_) {
        terminal_ = d;
        render_ = renderer(terminal_);
        lost_ = true;
        keep_restore();
    }
    colour_asked_ = false;
}

void terminal_host::write_all(std::string_view bytes) {
    const int error = terminal_signals::write_frame(bytes);
    if (error == EIO) terminal_signals::hang_up();
    if (error != 0) throw std::system_error(error, std::generic_category(), "write");
}

void terminal_host::update_size() {
    winsize ws{};
    if (::ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) size_ = {ws.ws_col, ws.ws_row};
    else size_ = {screen::max_cols, screen::max_rows}; // a terminal that does not say: taken as large enough
}

// What the handlers write on the way out, and after a stop, kept up to date
// with the picture and the modes.
void terminal_host::keep_restore() {
    std::string r;
    if (mouse_on_) r += mouse_off;
    render_.restore(r);
    terminal_signals::set_restore(r);
    terminal_signals::set_resume(mouse_on_ ? mouse_on : std::string_view());
    // Reports on their way when reporting stops (the release after the
    // click that ended the program) are dropped on the way out.
    terminal_signals::set_drain(mouse_on_);
}

} // namespace console

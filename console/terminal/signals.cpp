// SPDX-License-Identifier: GPL-2.0-or-later
// The state here is global because signal handlers must reach it; it is
// written by the host outside the handlers and read inside them. Buffers are
// swapped whole (two copies, one index), so a handler never reads one half
// written.
#include "console/terminal/signals.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "console/decoder.hpp"
#include "console/vt/element_end.hpp"

namespace console::terminal_signals {

namespace {

struct bytes {
    std::array<char, 512> data{};
    std::size_t size = 0;
};

// The signals left to their own actions: those whose default is to do
// nothing or to stop (a stop by SIGSTOP, SIGTTIN or SIGTTOU is made good
// when the program is continued), the two no handler can take, and those
// with handlers of their own below. Every other one ends the process, and
// the real-time signals among them are known only at run time.
bool left_alone(int sig) {
    switch (sig) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGTTIN:
    case SIGTTOU: return true;
    default: return false;
    }
}

// Those that come from the instruction running, not from outside: they
// cannot wait while a frame is written.
bool from_instruction(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP ||
           sig == SIGSYS || sig == SIGABRT;
}

constexpr int signal_count = NSIG;
// How long the terminal must be quiet before the input is dropped.
constexpr int drain_quiet_ms = 20;
// How long the way back after a stop, and the way out in the background,
// wait for a terminal that does not read: the program goes on either way.
// In the foreground the way out makes room instead of waiting.
constexpr std::int64_t give_back_wait_ms = 200;
// How long the way out waits for an answer still owed: a remote link's
// round trip, with room to spare.
constexpr std::int64_t answer_wait_ms = 1000;

std::array<bytes, 2> restore_bytes;
std::array<bytes, 2> resume_bytes;
volatile std::sig_atomic_t restore_at = 0;
volatile std::sig_atomic_t resume_at = 0;
int in_fd = -1;
int out_fd = -1;
termios saved_settings{};
termios raw_settings{};
volatile std::sig_atomic_t owned = 0; // between take and give_back
volatile std::sig_atomic_t held = 0;  // the terminal is in the program's modes now
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t drain = 0;  // mouse reports may be on their way
volatile std::sig_atomic_t noting = 0; // ending signals are noted, not acted on
volatile std::sig_atomic_t noted = 0;  // the ending signal noted, or 0
volatile std::sig_atomic_t noted_typed = 0;
sigset_t noted_set; // the signals noted while `noting`: blocked outside the waits
std::array<struct sigaction, signal_count> old_actions{};
std::array<bool, signal_count> handled{}; // a handler of ours is installed
sigset_t outside;                         // the handled signals not from_instruction
struct sigaction old_winch {};
struct sigaction old_cont {};
sigset_t old_mask;
sigset_t waiting_mask;

// The frame being written, for a handler that cuts it: the element the cut
// fell in is finished before the way-out bytes go.
const char* volatile frame_data = nullptr;
volatile std::size_t frame_size = 0;
volatile std::size_t frame_done = 0;

std::int64_t monotonic_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// One write that never waits for the terminal, whatever the flags of its
// file: they are put back at once, so the processes sharing the file (the
// shell) never see them changed; a file another one made non-blocking stays
// so.
ssize_t write_now(const char* p, std::size_t n) {
    const int flags = ::fcntl(out_fd, F_GETFL);
    const bool blocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
    if (blocking) ::fcntl(out_fd, F_SETFL, flags | O_NONBLOCK);
    const ssize_t w = ::write(out_fd, p, n);
    const int error = errno;
    if (blocking) ::fcntl(out_fd, F_SETFL, flags);
    errno = error;
    return w;
}

// Writes what the terminal takes of `p` before `deadline_ms`, never longer.
void write_until(const char* p, std::size_t n, std::int64_t deadline_ms) {
    while (n > 0) {
        const ssize_t w = write_now(p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        const std::int64_t left = deadline_ms - monotonic_ms();
        pollfd q{out_fd, POLLOUT, 0};
        if (w == 0 || errno != EAGAIN || left <= 0 || ::poll(&q, 1, static_cast<int>(left)) <= 0 ||
            (q.revents & POLLOUT) == 0)
            break;
    }
}

void write_all(const bytes& b, std::int64_t deadline_ms) { write_until(b.data.data(), b.size, deadline_ms); }

// Writes what the terminal's output takes of `p` now, without waiting; how
// much it took.
std::size_t write_what_fits(const char* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = write_now(p + done, n - done);
        if (w > 0) done += static_cast<std::size_t>(w);
        else if (w >= 0 || errno != EINTR) break;
    }
    return done;
}

// CAN ends any sequence the terminal had read the start of, and shows
// nothing (xterm and libvterm drop it; a character cut short before it may
// show as one replacement glyph in the picture left behind).
constexpr char cancel = '\x18';

// The way out after the frame being written, if any: the element the signal
// cut it in is finished, the rest dropped (after a stop the picture is drawn
// whole again), and `b` follows, when all of it fits in the terminal's
// output now. False, with some of it perhaps written, when it does not.
bool way_out_fits(const bytes& b) {
    const char* data = frame_data;
    const std::size_t size = frame_size;
    const std::size_t done = frame_done;
    frame_done = size;
    if (data != nullptr && done < size) {
        const std::size_t end = element_end({data, size}, done);
        if (write_what_fits(data + done, end - done) < end - done) return false;
    }
    return write_what_fits(b.data.data(), b.size) == b.size;
}

// A terminal that reads nothing would hold the way out off for as long as it
// sleeps: what it has not read is dropped instead, and `b` goes after a CAN
// for the sequence it may have read part of. So too after a signal typed at
// the terminal, whose driver dropped that output already, cutting the frame
// anywhere. Only in the foreground, where the output is the program's own;
// in the background `b` goes as far as the terminal takes it before
// `deadline_ms`.
void write_way_out(const bytes& b, bool foreground, bool typed, std::int64_t deadline_ms) {
    if (!typed && way_out_fits(b)) return;
    frame_done = frame_size;
    if (foreground) ::tcflush(out_fd, TCOFLUSH);
    write_until(&cancel, 1, deadline_ms);
    write_all(b, deadline_ms);
}

void put(std::array<bytes, 2>& pair, volatile std::sig_atomic_t& at, std::string_view s) {
    bytes& spare = pair[static_cast<std::size_t>(1 - at)];
    spare.size = std::min(s.size(), spare.data.size());
    if (spare.size > 0) std::memcpy(spare.data.data(), s.data(), spare.size);
    std::atomic_signal_fence(std::memory_order_seq_cst); // the copy before the swap
    at = 1 - at;
}

const bytes& current(const std::array<bytes, 2>& pair, volatile std::sig_atomic_t& at) {
    const bytes& b = pair[static_cast<std::size_t>(at)];
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return b;
}

volatile std::sig_atomic_t answer_owed = 0;
std::atomic<std::int64_t> silent_at{0}; // when a terminal that never answered counts as silent
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "read in a signal handler");

// Reports the terminal sent before it read that reporting is off would
// reach the shell as text, and so would an answer still on its way: let the
// terminal go quiet (and, where an answer is owed, answer, 1 s at most),
// and drop what came.
void drain_input(bool owed) {
    std::array<std::uint8_t, 256> junk;
    // The one decoder finds the device attributes, which end what was asked.
    decoder answers;
    bool answered = false;
    const auto note = [&](const input_event& e) {
        if (e.type == input_event::kind::reply && e.reply == reply_kind::primary_attributes) answered = true;
    };
    const std::int64_t silent = silent_at.load();
    const std::int64_t answer_deadline =
        silent > 0 ? std::min(silent, monotonic_ms() + answer_wait_ms) : monotonic_ms() + answer_wait_ms;
    for (;;) {
        const bool waiting = owed && !answered;
        const std::int64_t left = answer_deadline - monotonic_ms();
        const int wait = waiting && left > drain_quiet_ms ? static_cast<int>(left) : drain_quiet_ms;
        pollfd p{in_fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, wait) <= 0) break;
        const ssize_t n = ::read(in_fd, junk.data(), junk.size());
        if (n <= 0) break;
        answers.feed(std::span<const std::uint8_t>(junk.data(), static_cast<std::size_t>(n)), note);
    }
    ::tcflush(in_fd, TCIFLUSH);
}

// A terminal that is not the controlling one has no foreground to ask about.
bool in_foreground() {
    const pid_t group = ::tcgetpgrp(in_fd);
    return group < 0 || group == ::getpgrp();
}

// In the background (stopped by SIGSTOP, then killed by the shell) the
// terminal's settings are the shell's own again and its input is the
// shell's: only the bytes that end the modes go out, with the stop for
// background output held off so that the way out cannot stop.
void release(bool typed) {
    if (!held) return;
    held = 0;
    sigset_t tty_stops;
    sigset_t old;
    sigemptyset(&tty_stops);
    sigaddset(&tty_stops, SIGTTOU);
    sigaddset(&tty_stops, SIGTTIN);
    ::sigprocmask(SIG_BLOCK, &tty_stops, &old);
    const bool foreground = in_foreground();
    write_way_out(current(restore_bytes, restore_at), foreground, typed, monotonic_ms() + give_back_wait_ms);
    if (foreground && (drain || answer_owed)) drain_input(answer_owed != 0);
    if (foreground) ::tcsetattr(in_fd, TCSANOW, &saved_settings);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void retake() {
    if (!owned) return;
    ::tcsetattr(in_fd, TCSANOW, &raw_settings);
    write_all(current(resume_bytes, resume_at), monotonic_ms() + give_back_wait_ms);
    held = 1;
}

// A signal from outside that ends the program (all of them but the stop).
bool ends_program(int sig) { return sig != SIGTSTP && sigismember(&outside, sig) == 1; }

// The ending signals that came with the continue (a shell's `kill %1` sends
// SIGTERM or SIGHUP, then SIGCONT) act now, before the terminal is touched.
void take_pending_ends() {
    sigset_t pending;
    sigset_t ends;
    sigset_t old;
    ::sigpending(&pending);
    sigemptyset(&ends);
    for (int sig = 1; sig < signal_count; ++sig)
        if (ends_program(sig) && sigismember(&pending, sig) == 1) sigaddset(&ends, sig);
    ::sigprocmask(SIG_UNBLOCK, &ends, &old); // an ending handler runs here and does not come back
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

// A continue in the background (`bg`) leaves the terminal to the shell: the
// program waits, touching nothing, until a continue finds it in the
// foreground (`fg`); an ending signal meanwhile ends it.
volatile std::sig_atomic_t in_background = 0;

void wait_for_foreground() {
    sigset_t wake;
    ::sigprocmask(SIG_SETMASK, nullptr, &wake);
    sigdelset(&wake, SIGCONT);
    for (int sig = 1; sig < signal_count; ++sig)
        if (ends_program(sig)) sigdelset(&wake, sig);
    in_background = 1;
    while (owned && noted == 0 && !in_foreground()) ::sigsuspend(&wake);
    in_background = 0;
}

// Back from a stop: the pending ending signals first, then the foreground,
// then the terminal, when it was given back or `always`.
void come_back(bool always) {
    take_pending_ends();
    wait_for_foreground();
    // A noted end leaves the terminal to the shell: the program ends.
    if (noted == 0 && (always || !held)) retake();
    continued = 1;
}

void set_default(int sig) {
    struct sigaction a {};
    a.sa_handler = SIG_DFL;
    sigemptyset(&a.sa_mask);
    ::sigaction(sig, &a, nullptr);
}

// Ctrl-C, Ctrl-\ and Ctrl-Z come from the terminal's driver, not from a
// process.
bool typed(int sig, const siginfo_t* info) {
    return (sig == SIGINT || sig == SIGQUIT || sig == SIGTSTP) && info != nullptr &&
           info->si_code == SI_KERNEL;
}

// The terminal back, then the signal's own default action, so that the
// exit status shows what ended the program.
void on_exit_signal(int sig, siginfo_t* info, void*) {
    if (noting && noted == 0 && sigismember(&noted_set, sig) == 1) {
        noted_typed = typed(sig, info) ? 1 : 0;
        noted = sig;
        return;
    }
    owned = 0;
    release(typed(sig, info));
    set_default(sig);
    ::raise(sig);
}

void on_stop(int sig, siginfo_t* info, void*);

void install(int sig, void (*handler)(int)) {
    struct sigaction a {};
    a.sa_handler = handler;
    a.sa_mask = outside;
    ::sigaction(sig, &a, nullptr);
}

void install(int sig, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction a {};
    a.sa_sigaction = handler;
    a.sa_mask = outside;
    a.sa_flags = SA_SIGINFO;
    ::sigaction(sig, &a, nullptr);
}

void on_stop(int sig, siginfo_t* info, void*) {
    const int saved_errno = errno;
    release(typed(sig, info));
    set_default(sig);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, sig);
    ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
    ::raise(sig); // stopped here until continued
    install(sig, on_stop);
    come_back(false);
    errno = saved_errno;
}

// A stop this program did not see coming (SIGSTOP, SIGTTIN, SIGTTOU) left
// the terminal to the shell, which may have put its own settings back: the
// modes are set again whatever the program last knew. The continue that
// wakes the wait in the background is the wait's own business.
void on_continue(int) {
    if (in_background) return;
    const int saved_errno = errno;
    come_back(true);
    errno = saved_errno;
}

void on_resize(int) { resized = 1; }

} // namespace

void take(int in, int out, const termios& saved, const termios& raw) {
    in_fd = in;
    out_fd = out;
    saved_settings = saved;
    raw_settings = raw;
    owned = 1;
    held = 1;
    static const bool at_exit = std::atexit([] { give_back(); }) == 0;
    (void)at_exit;
    // A signal the program was started to ignore (under nohup, or in the
    // background of a shell without job control) stays ignored, and one
    // that a runtime took before main (a profiler's clock) keeps its
    // handler; a crash gives the terminal back whoever watched for it.
    sigemptyset(&outside);
    for (int sig = 1; sig < signal_count; ++sig) {
        const auto i = static_cast<std::size_t>(sig);
        if (left_alone(sig) || ::sigaction(sig, nullptr, &old_actions[i]) != 0) continue;
        const auto old = old_actions[i].sa_handler;
        handled[i] = old == SIG_DFL || (from_instruction(sig) && old != SIG_IGN);
        if (handled[i] && !from_instruction(sig)) sigaddset(&outside, sig);
    }
    for (int sig = 1; sig < signal_count; ++sig)
        if (handled[static_cast<std::size_t>(sig)]) install(sig, sig == SIGTSTP ? on_stop : on_exit_signal);
    ::sigaction(SIGWINCH, nullptr, &old_winch);
    ::sigaction(SIGCONT, nullptr, &old_cont);
    install(SIGWINCH, on_resize);
    install(SIGCONT, on_continue);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGWINCH);
    sigaddset(&block, SIGCONT);
    ::sigprocmask(SIG_BLOCK, &block, &old_mask);
    waiting_mask = old_mask;
    sigdelset(&waiting_mask, SIGWINCH);
    sigdelset(&waiting_mask, SIGCONT);
}

void set_restore(std::string_view b) { put(restore_bytes, restore_at, b); }
void set_resume(std::string_view b) { put(resume_bytes, resume_at, b); }
void set_drain(bool on) { drain = on ? 1 : 0; }
void set_answer_owed(bool owed, std::int64_t silent_at_ms) {
    silent_at.store(silent_at_ms);
    answer_owed = owed ? 1 : 0;
}

std::int64_t now_ms() { return monotonic_ms(); }

void give_back() {
    if (!owned) return;
    {
        // A signal now would find the terminal half given back.
        const frame_guard guard;
        owned = 0;
        release(noted_typed != 0);
    }
    for (int sig = 1; sig < signal_count; ++sig)
        if (handled[static_cast<std::size_t>(sig)])
            ::sigaction(sig, &old_actions[static_cast<std::size_t>(sig)], nullptr);
    ::sigaction(SIGWINCH, &old_winch, nullptr);
    ::sigaction(SIGCONT, &old_cont, nullptr);
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
}

bool take_resized() {
    const bool r = resized != 0;
    resized = 0;
    return r;
}

bool take_continued() {
    const bool c = continued != 0;
    continued = 0;
    return c;
}

const sigset_t& wait_mask() { return waiting_mask; }

namespace {
void without(sigset_t& from, const sigset_t& these) {
    for (int sig = 1; sig < signal_count; ++sig)
        if (sigismember(&these, sig) == 1) sigdelset(&from, sig);
}
} // namespace

void note_ends() {
    sigemptyset(&noted_set);
    for (int sig = 1; sig < signal_count; ++sig)
        if (ends_program(sig)) sigaddset(&noted_set, sig);
    noting = 1;
    ::sigprocmask(SIG_BLOCK, &noted_set, nullptr);
}

void end_if_noted() {
    if (!noting) return;
    if (noted == 0) {
        // One that came outside a wait is still pending: taken here.
        const timespec now{};
        siginfo_t info{};
        const int sig = ::sigtimedwait(&noted_set, &info, &now);
        if (sig > 0) {
            noted_typed = typed(sig, &info) ? 1 : 0;
            noted = sig;
        }
    }
    if (noted != 0) throw ended{static_cast<int>(noted)};
}

void let_ends_in() {
    if (noting) ::sigprocmask(SIG_UNBLOCK, &noted_set, nullptr);
}

int noted_end() { return static_cast<int>(noted); }

void end_by(int sig) {
    give_back();
    set_default(sig);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, sig);
    ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
    ::raise(sig);
    std::_Exit(128 + sig);
}

frame_guard::frame_guard() { ::sigprocmask(SIG_BLOCK, &outside, &old_); }

// The signals that end or stop the program are let in only while it waits
// for the terminal to take more, so a handler always knows how far the
// frame got.
int write_frame(std::string_view b) {
    const frame_guard guard;
    frame_data = b.data();
    frame_size = b.size();
    frame_done = 0;
    int error = 0;
    while (error == 0 && frame_done < frame_size) {
        const std::size_t done = frame_done;
        const ssize_t w = write_now(b.data() + done, b.size() - done);
        if (w > 0) {
            frame_done = done + static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EAGAIN) {
            pollfd q{out_fd, POLLOUT, 0};
            sigset_t stalled = guard.before();
            if (noting) without(stalled, noted_set);
            const int r = ::ppoll(&q, 1, nullptr, &stalled);
            if (r > 0 && (q.revents & POLLOUT) == 0) error = EIO; // hung up
        } else if (w == 0 || errno != EINTR) {
            error = w == 0 ? EIO : errno;
        }
    }
    frame_data = nullptr;
    frame_size = 0;
    frame_done = 0;
    return error;
}

frame_guard::~frame_guard() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

void hang_up() {
    if (noting) throw ended{SIGHUP};
    give_back();
    set_default(SIGHUP);
    ::raise(SIGHUP);
    std::_Exit(128 + SIGHUP);
}

} // namespace console::terminal_signals

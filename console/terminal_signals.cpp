// The state here is global because signal handlers must reach it; it is
// written by the host outside the handlers and read inside them. Buffers are
// swapped whole (two copies, one index), so a handler never reads one half
// written.
#include "terminal_signals.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace console::terminal_signals {

namespace {

// Puts a terminal back to its saved settings when the program exits, stops or dies of a handled
// signal, and takes it again after a stop. take records both settings and installs the handlers;
// set_restore and set_resume load the bytes that release and retake write. Two flags steer this:
// owned lasts from take until the ending begins, while held also drops during a stop. Resizes and
// continues leave a flag for the host to collect.
struct bytes {
    std::array<char, 512> data{};
    std::size_t size = 0;
};

// Every signal whose default action ends the process, and the stop.
constexpr std::array<int, 17> handled = {
    SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,  SIGFPE, SIGILL,  SIGABRT,
    SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGSYS, SIGTSTP,
};
// Those among them that come from outside, not from the instruction running.
constexpr std::array<int, 10> asynchronous = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGALRM,
                                              SIGUSR1, SIGUSR2, SIGXCPU, SIGTSTP, SIGPIPE};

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
std::array<struct sigaction, handled.size()> old_actions{};
struct sigaction old_winch {};
struct sigaction old_cont {};
sigset_t old_mask;
sigset_t waiting_mask;

void write_all(const bytes& b) {
    const char* p = b.data.data();
    std::size_t n = b.size;
    while (n > 0) {
        const ssize_t w = ::write(out_fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Fills the copy not in use, then flips the index: with `at` 0, pair[1] is written and `at`
// becomes 1, so a handler arriving midway still sends the old text. Bytes past 512 are cut.
void put(std::array<bytes, 2>& pair, volatile std::sig_atomic_t& at, std::string_view s) {
    bytes& spare = pair[static_cast<std::size_t>(1 - at)];
    spare.size = std::min(s.size(), spare.data.size());
    if (spare.size > 0) std::memcpy(spare.data.data(), s.data(), spare.size);
    at = 1 - at;
}

void release() {
    if (!held) return;
    // Cleared before the write, so a later call, say give_back after a stop, sends nothing twice.
    held = 0;
    write_all(restore_bytes[static_cast<std::size_t>(restore_at)]);
    ::tcsetattr(in_fd, TCSANOW, &saved_settings);
}

void retake() {
    // After a stop both on_stop and on_continue come here; whichever is second finds held set and
    // leaves. Once an ending has cleared owned, a continue cannot take the terminal again.
    if (!owned || held) return;
    ::tcsetattr(in_fd, TCSANOW, &raw_settings);
    write_all(resume_bytes[static_cast<std::size_t>(resume_at)]);
    held = 1;
}

void set_default(int sig) {
    struct sigaction a {};
    a.sa_handler = SIG_DFL;
    sigemptyset(&a.sa_mask);
    ::sigaction(sig, &a, nullptr);
}

// The terminal back, then the signal's own default action, so that the
// exit status shows what ended the program.
void on_exit_signal(int sig) {
    owned = 0;
    release();
    // The signal is blocked while its own handler runs, so the raise stays pending and ends the
    // process when this handler returns.
    set_default(sig);
    ::raise(sig);
}

void on_stop(int sig);

void install(int sig, void (*handler)(int)) {
    struct sigaction a {};
    a.sa_handler = handler;
    sigemptyset(&a.sa_mask);
    // Keeps the outside signals from interrupting a handler halfway through its bytes.
    for (const int s : asynchronous) sigaddset(&a.sa_mask, s);
    ::sigaction(sig, &a, nullptr);
}

void on_stop(int sig) {
    const int saved_errno = errno;
    release();
    set_default(sig);
    // Without unblocking, the raise would stay pending and the stop would come only after the
    // handler had returned, with the terminal already retaken.
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, sig);
    ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
    ::raise(sig); // stopped here until continued
    install(sig, on_stop);
    retake();
    continued = 1;
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    retake();
    continued = 1;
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
    // The static registers the exit hook once, however many times take is called.
    static const bool at_exit = std::atexit([] { give_back(); }) == 0;
    (void)at_exit;
    for (std::size_t i = 0; i < handled.size(); ++i) {
        ::sigaction(handled[i], nullptr, &old_actions[i]);
        install(handled[i], handled[i] == SIGTSTP ? on_stop : on_exit_signal);
    }
    ::sigaction(SIGWINCH, nullptr, &old_winch);
    ::sigaction(SIGCONT, nullptr, &old_cont);
    install(SIGWINCH, on_resize);
    install(SIGCONT, on_continue);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGWINCH);
    sigaddset(&block, SIGCONT);
    ::sigprocmask(SIG_BLOCK, &block, &old_mask);
    // Starts from the caller's mask, so whatever else it blocked stays blocked during a wait.
    waiting_mask = old_mask;
    sigdelset(&waiting_mask, SIGWINCH);
    sigdelset(&waiting_mask, SIGCONT);
}

void set_restore(std::string_view b) { put(restore_bytes, restore_at, b); }
void set_resume(std::string_view b) { put(resume_bytes, resume_at, b); }

void give_back() {
    if (!owned) return;
    // Cleared first, so that no continue takes the terminal back during the restoring.
    owned = 0;
    release();
    for (std::size_t i = 0; i < handled.size(); ++i) ::sigaction(handled[i], &old_actions[i], nullptr);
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

frame_guard::frame_guard() {
    sigset_t s;
    sigemptyset(&s);
    for (const int sig : asynchronous) sigaddset(&s, sig);
    ::sigprocmask(SIG_BLOCK, &s, &old_);
}

frame_guard::~frame_guard() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

void hang_up() {
    give_back();
    set_default(SIGHUP);
    ::raise(SIGHUP);
    // Reached only if SIGHUP is blocked and the raise returns; the status is then 128 + 1 = 129.
    std::_Exit(128 + SIGHUP);
}

} // namespace console::terminal_signals

// SPDX-License-Identifier: GPL-2.0-or-later
// forkpty gives the child a terminal of the asked size; the child writes the
// time it calls exec into a pipe, so start-up counts from the exec itself.
#include "pty_child.hpp"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace bench {

std::int64_t now_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

namespace {

// Only async-signal-safe calls after the fork: the bench runs children from
// several threads at once.
[[noreturn]] void exec_child(char* const* argv, char* const* envp, int stamp_fd) {
    const std::int64_t t = now_us();
    if (write(stamp_fd, &t, sizeof t) != sizeof t) _exit(126);
    execve(argv[0], argv, envp);
    _exit(127);
}

} // namespace

pty_child::pty_child(const std::string& path, const std::vector<std::string>& args, int cols, int rows,
                     bool answer)
    : answer_(answer) {
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    static char term[] = "TERM=xterm-256color";
    static char lang[] = "LANG=C.UTF-8";
    char* envp[] = {term, lang, nullptr};
    int stamp[2];
    if (pipe2(stamp, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    {
        // A child forked by another thread meanwhile must not hold this terminal open.
        static std::mutex forking;
        const std::lock_guard<std::mutex> hold(forking);
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) exec_child(argv.data(), envp, stamp[1]);
        if (pid_ > 0) fcntl(master_, F_SETFD, FD_CLOEXEC);
    }
    if (pid_ < 0) throw std::runtime_error("forkpty");
    close(stamp[1]);
    if (read(stamp[0], &exec_us_, sizeof exec_us_) != sizeof exec_us_) exec_us_ = now_us();
    close(stamp[0]);
}

pty_child::~pty_child() {
    if (!reaped_) finish();
    if (master_ >= 0) close(master_);
}

std::int64_t pty_child::send(std::string_view bytes) {
    const std::int64_t t = now_us();
    while (!bytes.empty()) {
        const ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("write to the terminal");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return t;
}

// One poll and, when bytes came, one read; false when nothing came.
bool pty_child::read_once(std::int64_t timeout_us) {
    pollfd p{master_, POLLIN, 0};
    const timespec ts{timeout_us / 1'000'000, (timeout_us % 1'000'000) * 1000};
    if (ppoll(&p, 1, &ts, nullptr) <= 0) return false;
    char buf[65536];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    const std::int64_t at = now_us();
    out_.append(buf, static_cast<std::size_t>(n));
    chunks_.push_back({out_.size(), at});
    if (answer_) answer_questions();
    return true;
}

// xterm's answers: mouse tracking mode 1000 known and reset, and a VT220's
// device attributes.
void pty_child::answer_questions() {
    constexpr std::string_view mode = "\x1b[?1000$p", attributes = "\x1b[c";
    for (;;) {
        const std::size_t m = out_.find(mode, asked_), a = out_.find(attributes, asked_);
        const std::size_t first = std::min(m, a);
        if (first == std::string::npos) {
            // A question cut by the end of the read is looked at again with the next.
            asked_ = std::max(asked_, out_.size() - std::min<std::size_t>(out_.size(), mode.size()));
            break;
        }
        send(first == m ? "\x1b[?1000;2$y" : "\x1b[?62;22c");
        asked_ = first + (first == m ? mode.size() : attributes.size());
    }
}

std::size_t pty_child::wait_for(std::string_view needle, std::size_t from, std::int64_t timeout_us) {
    const std::int64_t end = now_us() + timeout_us;
    for (;;) {
        const std::size_t at = out_.find(needle, from);
        if (at != std::string::npos) return at;
        const std::int64_t left = end - now_us();
        if (left <= 0) return std::string::npos;
        read_once(left);
    }
}

bool pty_child::wait_quiet(std::int64_t quiet_us, std::int64_t timeout_us) {
    const std::int64_t end = now_us() + timeout_us;
    while (now_us() < end)
        if (!read_once(std::min(quiet_us, std::max<std::int64_t>(end - now_us(), 0)))) return now_us() < end;
    return false;
}

std::int64_t pty_child::wait_growth(std::size_t size, std::int64_t timeout_us) {
    const std::int64_t end = now_us() + timeout_us;
    while (out_.size() <= size) {
        const std::int64_t left = end - now_us();
        if (left <= 0) return -1;
        read_once(left);
    }
    return arrival(size);
}

void pty_child::read_for(std::int64_t us) {
    const std::int64_t end = now_us() + us;
    for (std::int64_t left = us; left > 0; left = end - now_us()) read_once(left);
}

std::int64_t pty_child::arrival(std::size_t offset) const {
    const auto c = std::upper_bound(chunks_.begin(), chunks_.end(), offset,
                                    [](std::size_t o, const chunk& k) { return o < k.end; });
    return c == chunks_.end() ? -1 : c->at;
}

std::int64_t pty_child::cpu_us() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/schedstat");
    long long ns = 0;
    f >> ns;
    return ns / 1000;
}

long pty_child::peak_rss_kib() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

rusage pty_child::finish() {
    rusage ru{};
    if (reaped_) return ru;
    kill(pid_, SIGKILL);
    int status = 0;
    while (wait4(pid_, &status, 0, &ru) < 0 && errno == EINTR) {}
    reaped_ = true;
    return ru;
}

bool pty_child::wait_exit(std::int64_t timeout_us, rusage* usage, int* status) {
    const std::int64_t end = now_us() + timeout_us;
    for (;;) {
        rusage ru{};
        int st = 0;
        if (wait4(pid_, &st, WNOHANG, &ru) == pid_) {
            reaped_ = true;
            if (usage != nullptr) *usage = ru;
            if (status != nullptr) *status = st;
            return true;
        }
        if (now_us() >= end) return false;
        read_once(1000); // keep the terminal drained while it finishes
    }
}

} // namespace bench

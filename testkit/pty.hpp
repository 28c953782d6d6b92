// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' and the benchmarks' own terminal: a pseudo-terminal they open
// themselves, never the caller's, with a child on its other side in a
// session of its own. This side reads everything the child writes, with the
// time each piece arrived, types bytes, resizes, and waits for the child.
#pragma once

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testkit {

// CLOCK_MONOTONIC in microseconds.
inline std::int64_t now_us() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

inline bool write_all(int fd, std::string_view s) {
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        s.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

class pty {
public:
    int master = -1;
    int slave = -1; // this side's own handle: the terminal's settings are read here
    pid_t pid = -1;
    std::string out;  // all the child wrote to its terminal
    termios before{}; // the terminal's settings before the child started

    // Opens a terminal of `cols` x `rows` and forks; the child, in a session
    // of its own with the terminal as its controlling one and as its standard
    // input, output and error, runs `in_child` and ends with what it returns.
    // Only async-signal-safe calls belong in it where other threads fork too.
    pty(int cols, int rows, const std::function<int()>& in_child) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        // A child forked by another thread meanwhile must not hold this terminal open.
        static std::mutex forking;
        const std::lock_guard<std::mutex> hold(forking);
        if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return;
        ::tcgetattr(slave, &before);
        for (const int fd : {master, slave}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        pid = ::fork();
        if (pid == 0) {
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(slave, fd);
            // Only the terminal's other side holds the master: its close is a hangup.
            ::close(master);
            if (slave > STDERR_FILENO) ::close(slave);
            ::_exit(run(in_child));
        }
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~pty() {
        finish();
        for (const int fd : {master, slave})
            if (fd >= 0) ::close(fd);
    }
    pty(const pty&) = delete;
    pty& operator=(const pty&) = delete;

    bool started() const { return pid > 0; }
    // Writes `bytes` to the terminal's input; returns the time just before.
    std::int64_t send(std::string_view bytes) const {
        const std::int64_t t = now_us();
        write_all(master, bytes);
        return t;
    }
    void resize(int cols, int rows) const {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ::ioctl(master, TIOCSWINSZ, &ws);
    }

    // Called after every read that brought bytes (a terminal that answers).
    std::function<void()> on_read;

    // Waits at most `timeout_us` for output and reads all there is; false
    // when nothing came.
    bool read_once(std::int64_t timeout_us) {
        pollfd p{master, POLLIN, 0};
        const timespec ts{static_cast<time_t>(timeout_us / 1'000'000),
                          static_cast<long>(timeout_us % 1'000'000) * 1000};
        if (master < 0 || ::ppoll(&p, 1, &ts, nullptr) <= 0) return false;
        const std::size_t before = out.size();
        char b[65536];
        for (ssize_t n; (n = ::read(master, b, sizeof b)) > 0;) out.append(b, static_cast<std::size_t>(n));
        if (out.size() == before) return false;
        chunks_.push_back({out.size(), now_us()});
        if (on_read) on_read();
        return true;
    }
    // Reads until the output holds `needle` at or after `from`; its offset,
    // or npos when `timeout_us` passes first.
    std::size_t wait_for(std::string_view needle, std::size_t from, std::int64_t timeout_us) {
        const std::int64_t end = now_us() + timeout_us;
        for (;;) {
            const std::size_t at = out.find(needle, std::min(from, out.size()));
            if (at != std::string::npos) return at;
            const std::int64_t left = end - now_us();
            if (left <= 0) return std::string::npos;
            read_once(std::min<std::int64_t>(left, 20'000));
        }
    }
    // Reads for `us` microseconds.
    void read_for(std::int64_t us) {
        const std::int64_t end = now_us() + us;
        for (std::int64_t left = us; left > 0; left = end - now_us()) read_once(left);
    }
    // Reads until no byte came for `quiet_us`, or `timeout_us` passes; true when it went quiet.
    bool wait_quiet(std::int64_t quiet_us, std::int64_t timeout_us) {
        const std::int64_t end = now_us() + timeout_us;
        while (now_us() < end)
            if (!read_once(std::min(quiet_us, std::max<std::int64_t>(end - now_us(), 0))))
                return now_us() < end;
        return false;
    }
    // Reads until the output grows past `size`; the time it did, or -1.
    std::int64_t wait_growth(std::size_t size, std::int64_t timeout_us) {
        const std::int64_t end = now_us() + timeout_us;
        while (out.size() <= size) {
            const std::int64_t left = end - now_us();
            if (left <= 0) return -1;
            read_once(left);
        }
        return arrival(size);
    }
    // When the byte at `offset` arrived, or -1.
    std::int64_t arrival(std::size_t offset) const {
        const auto c = std::upper_bound(chunks_.begin(), chunks_.end(), offset,
                                        [](std::size_t o, const chunk& k) { return o < k.end; });
        return c == chunks_.end() ? -1 : c->at;
    }

    // Waits for the child to end by itself, reading meanwhile, or with
    // `reading` false leaving its output unread, as a terminal that stalls;
    // false on timeout.
    bool wait_exit(std::int64_t timeout_us, rusage* usage = nullptr, int* status = nullptr,
                   bool reading = true) {
        const std::int64_t end = now_us() + timeout_us;
        for (;;) {
            rusage ru{};
            int st = 0;
            if (!reaped_ && ::wait4(pid, &st, WNOHANG, &ru) == pid) {
                reaped_ = true;
                if (reading) read_once(0); // what it wrote last
                if (usage != nullptr) *usage = ru;
                if (status != nullptr) *status = st;
                return true;
            }
            if (reaped_ || now_us() >= end) return false;
            if (reading) read_once(1000);
            else ::usleep(1000);
        }
    }
    // Ends the child (SIGKILL, to its group too) and returns its rusage.
    rusage finish() {
        rusage ru{};
        if (reaped_ || pid <= 0) return ru;
        ::kill(pid, SIGKILL);
        ::kill(-pid, SIGKILL);
        int status = 0;
        while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {}
        reaped_ = true;
        return ru;
    }

private:
    // The body as a process's main: an exception escaping it ends the process
    // (std::terminate), never the test that forked it.
    static int run(const std::function<int()>& body) noexcept { return body(); }

    struct chunk {
        std::size_t end;
        std::int64_t at;
    };
    std::vector<chunk> chunks_;
    bool reaped_ = false;
};

} // namespace testkit

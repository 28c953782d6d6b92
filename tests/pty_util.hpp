// SPDX-License-Identifier: GPL-2.0-or-later
// Test helper: a child process on the kit's pseudo-terminal, never the
// caller's terminal. The test plays the terminal: it reads everything the
// child writes, types bytes, resizes, sends signals, and looks at the
// terminal's settings through its own handle on the slave side.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "testkit/pty.hpp"

namespace pty_util {

using clock = std::chrono::steady_clock;

// Environment changes for the child: a name with a value sets it, a name
// without one removes it.
using environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

enum class job_after_stop : std::uint8_t {
    wait, // leaves the job in the foreground and waits on
    // Takes the terminal back, then sends the kill signal and SIGCONT while
    // holding it, as a shell's `kill %1` of a stopped job.
    kill,
    // Takes the terminal back, continues the job in the background (`bg`)
    // and after 300 ms gives it the terminal again with another SIGCONT (`fg`).
    bg_then_fg,
};

// The leader's exit status when the job stopped again where it should not have.
constexpr int job_stopped_again = 99;

struct options {
    int cols = 80;
    int rows = 25;
    environment env;
    // Run the body in its own process group under a session leader that
    // waits for it, as a shell runs a job: only then does a stop signal stop
    // it (the kernel drops SIGTSTP for an orphaned process group).
    bool as_job = false;
    // What the leader does when the job stops, as a shell after Ctrl-Z.
    job_after_stop after_stop = job_after_stop::wait;
    int kill_signal = SIGTERM;  // for job_after_stop::kill
    int linger_ms = 0;          // the leader stays this long after the job, holding the terminal
    std::vector<int> ignored{}; // signals the child starts with ignored, as under nohup
};

using testkit::write_all;

// What every child's environment starts from, whatever the caller's: a
// UTF-8 locale that any LC_ALL, LC_CTYPE or LANG of the test overrides, a
// plain PATH, and no HOME (so no ~/.terminfo), no TERM, no TERMINFO and none
// of the variables that name a terminal emulator or a multiplexer, until the
// test gives them. Only the sanitizers' options come through, as the test
// run sets them: they decide how a fault is reported, not what is drawn.
inline constexpr const char* base_environment[][2] = {
    {"LANG", "C.UTF-8"},
    {"PATH", "/usr/local/bin:/usr/bin:/bin"},
};
inline constexpr const char* passed_through[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

// Replaces this process's environment by the base one with `changes` on it.
inline void use_test_environment(const environment& changes) {
    std::vector<std::pair<std::string, std::string>> kept;
    for (const char* name : passed_through)
        if (const char* v = std::getenv(name)) kept.emplace_back(name, v);
    ::clearenv();
    for (const auto& [name, value] : base_environment) ::setenv(name, value, 1);
    for (const auto& [name, value] : kept) ::setenv(name.c_str(), value.c_str(), 1);
    for (const auto& [name, value] : changes) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
}

// A locale made with localedef from the system's locale sources (Debian's
// locales package) into a directory of its own, for LOCPATH, as
// DIR/NAME.CHARMAP; empty when it cannot be made. localedef warns with a
// non-zero status, so the file `proof` in the result tells.
inline std::string made_locale_dir(const std::string& name, const std::string& charmap, const char* proof) {
    char tmpl[] = "/tmp/reelmatik-locale-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return {};
    const std::string locale = std::string(tmpl) + "/" + name + "." + charmap;
    const std::string cmd = "localedef -i " + name + " -f " + charmap + " " + locale + " >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(cmd.c_str());
    return std::filesystem::exists(locale + "/" + proof) ? std::string(tmpl) : std::string();
}

// The child's environment and signals as a fresh process has them.
inline void prepare_child(const environment& env) {
    use_test_environment(env);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH, SIGPIPE})
        ::signal(sig, SIG_DFL);
    const rlimit no_core{0, 0}; // SIGQUIT and crash tests must not leave core files
    ::setrlimit(RLIMIT_CORE, &no_core);
}

// The session leader of a job: puts the body in the foreground in its own
// group, waits for it and ends as it ended. After a stop it does what
// `after_stop` says; a job that stops again then is killed, and the leader
// ends with job_stopped_again.
inline int wait_for_job(pid_t job, int flags) {
    int status = 0;
    while (::waitpid(job, &status, flags) < 0 && errno == EINTR) {}
    return status;
}

[[noreturn]] inline void run_as_job(const std::function<int()>& body, const options& o) {
    const pid_t job = ::fork();
    if (job == 0) {
        ::setpgid(0, 0);
        ::_exit(body());
    }
    ::setpgid(job, job);
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(STDIN_FILENO, job);
    const bool shell = o.after_stop != job_after_stop::wait;
    int status = wait_for_job(job, shell ? WUNTRACED : 0);
    if (shell && WIFSTOPPED(status)) {
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        if (o.after_stop == job_after_stop::kill) ::kill(-job, o.kill_signal);
        ::kill(-job, SIGCONT);
        if (o.after_stop == job_after_stop::bg_then_fg) {
            ::usleep(300'000);
            if (::waitpid(job, &status, WUNTRACED | WNOHANG) == job && WIFSTOPPED(status)) {
                ::kill(-job, SIGKILL);
                ::_exit(job_stopped_again);
            }
            ::tcsetpgrp(STDIN_FILENO, job);
            ::kill(-job, SIGCONT);
        }
        status = wait_for_job(job, WUNTRACED);
        if (WIFSTOPPED(status)) {
            ::kill(-job, SIGKILL);
            ::_exit(job_stopped_again);
        }
    }
    ::usleep(static_cast<useconds_t>(o.linger_ms) * 1000);
    if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::raise(WTERMSIG(status));
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// The test's child on its own terminal, with its standard error apart.
class child : public testkit::pty {
public:
    child(const std::function<int()>& body, const options& o) : child(error_pipe(), body, o) {}
    ~child() {
        if (err_ >= 0) ::close(err_);
    }
    child(const child&) = delete;
    child& operator=(const child&) = delete;

    void type(std::string_view s) const { send(s); }
    termios settings() const {
        termios t{};
        ::tcgetattr(slave, &t);
        return t;
    }
    // As a shell does when a job stops: its own settings back on the terminal.
    void set_settings(const termios& t) const { ::tcsetattr(slave, TCSANOW, &t); }
    // Bytes the terminal sent that nobody read: what a shell would get next.
    int unread() const {
        int n = 0;
        return ::ioctl(slave, FIONREAD, &n) == 0 ? n : -1;
    }
    // Bytes written to the terminal that the test has not read yet.
    int unread_output() const {
        int n = 0;
        return ::ioctl(master, FIONREAD, &n) == 0 ? n : -1;
    }
    // The foreground group of the terminal: the job, when run as one.
    pid_t foreground() const { return ::tcgetpgrp(master); }

    // Reads until `needle` appears in what came after `from`; false when the
    // time runs out first.
    bool wait_for(std::string_view needle, std::size_t from = 0, int timeout_ms = 5000) {
        return pty::wait_for(needle, from, std::int64_t{timeout_ms} * 1000) != std::string::npos;
    }
    // Reads whatever comes for `ms` milliseconds.
    void read_for(int ms) { pty::read_for(std::int64_t{ms} * 1000); }
    // Waits for the child to end, reading meanwhile unless the terminal is
    // to stall: its wait status, or -1 when it does not end in time.
    int wait_exit(int timeout_ms = 5000, bool reading = true) {
        int status = 0;
        return pty::wait_exit(std::int64_t{timeout_ms} * 1000, nullptr, &status, reading) ? status : -1;
    }
    std::string error_output() {
        std::string s;
        char b[256];
        for (ssize_t n; (n = ::read(err_, b, sizeof b)) > 0;) s.append(b, static_cast<std::size_t>(n));
        return s;
    }
    // The state letter of a process in /proc: 'T' when stopped.
    static char state_of(pid_t p) {
        std::ifstream f("/proc/" + std::to_string(p) + "/stat");
        std::string line;
        std::getline(f, line);
        const std::size_t close = line.rfind(')');
        return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
    }

private:
    struct pipe_ends {
        int read = -1, write = -1;
    };
    static pipe_ends error_pipe() {
        int fds[2] = {-1, -1};
        if (::pipe2(fds, O_CLOEXEC) != 0) return {};
        return {fds[0], fds[1]};
    }
    child(pipe_ends err, const std::function<int()>& body, const options& o)
        : testkit::pty(o.cols, o.rows,
                       [&] {
                           ::dup2(err.write, STDERR_FILENO);
                           prepare_child(o.env);
                           for (const int sig : o.ignored) ::signal(sig, SIG_IGN);
                           if (o.as_job) run_as_job(body, o);
                           return body();
                       }),
          err_(err.read) {
        if (err.write >= 0) ::close(err.write);
        if (err_ >= 0) ::fcntl(err_, F_SETFL, ::fcntl(err_, F_GETFL) | O_NONBLOCK);
    }
    int err_ = -1;
};

inline std::unique_ptr<child> start(const std::function<int()>& body, const options& o = {}) {
    return std::make_unique<child>(body, o);
}

// A child whose standard input is /dev/null and standard output a pipe, in
// an xterm's environment otherwise: what it wrote to each, and its wait status.
struct plain_result {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string read_all(int fd) {
    std::string s;
    char b[4096];
    for (ssize_t n; (n = ::read(fd, b, sizeof b)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0) s.append(b, static_cast<std::size_t>(n));
    return s;
}

inline plain_result run_without_terminal(const std::function<int()>& body, bool stdin_tty_too = false) {
    int out[2], err[2];
    plain_result r;
    if (::pipe(out) != 0 || ::pipe(err) != 0) return r;
    int m = -1, s = -1;
    if (stdin_tty_too && ::openpty(&m, &s, nullptr, nullptr, nullptr) != 0) return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = stdin_tty_too ? s : ::open("/dev/null", O_RDONLY);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (const int fd : {out[0], out[1], err[0], err[1], m, s})
            if (fd > STDERR_FILENO) ::close(fd);
        prepare_child({{"TERM", "xterm-256color"}});
        ::_exit(body());
    }
    ::close(out[1]);
    ::close(err[1]);
    r.out = read_all(out[0]);
    r.err = read_all(err[0]);
    ::waitpid(pid, &r.status, 0);
    for (const int fd : {out[0], err[0], m, s})
        if (fd >= 0) ::close(fd);
    return r;
}

} // namespace pty_util

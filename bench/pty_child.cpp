// SPDX-License-Identifier: GPL-2.0-or-later
// The child writes the time it calls exec into a pipe, so start-up counts
// from the exec itself.
#include "pty_child.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>

namespace bench {

namespace {

// Only async-signal-safe calls after the fork: the bench runs children from
// several threads at once.
[[noreturn]] void exec_child(char* const* argv, int stamp_fd) {
    static char term[] = "TERM=xterm-256color";
    static char lang[] = "LANG=C.UTF-8";
    static char* const envp[] = {term, lang, nullptr};
    const std::int64_t t = now_us();
    if (write(stamp_fd, &t, sizeof t) != sizeof t) _exit(126);
    execve(argv[0], argv, envp);
    _exit(127);
}

} // namespace

pty_child::exec_plan pty_child::plan_of(const std::string& path, const std::vector<std::string>& args) {
    exec_plan p;
    p.strings.push_back(path);
    p.strings.insert(p.strings.end(), args.begin(), args.end());
    for (std::string& s : p.strings) p.argv.push_back(s.data());
    p.argv.push_back(nullptr);
    if (pipe2(p.stamp, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    return p;
}

pty_child::pty_child(const std::string& path, const std::vector<std::string>& args, int cols, int rows,
                     bool answer)
    : pty_child(plan_of(path, args), cols, rows, answer) {}

pty_child::pty_child(exec_plan plan, int cols, int rows, bool answer)
    : testkit::pty(cols, rows, [&plan]() -> int { exec_child(plan.argv.data(), plan.stamp[1]); }) {
    close(plan.stamp[1]);
    if (!started()) {
        close(plan.stamp[0]);
        throw std::runtime_error("forkpty");
    }
    if (read(plan.stamp[0], &exec_us_, sizeof exec_us_) != sizeof exec_us_) exec_us_ = now_us();
    close(plan.stamp[0]);
    if (answer) on_read = [this] { answer_questions(); };
}

// xterm's answers: its type, mouse tracking mode 1000 known and reset, and a
// VT220's device attributes, each in the order asked.
void pty_child::answer_questions() {
    struct answer {
        std::string_view question, reply;
    };
    constexpr std::array<answer, 3> answers = {{
        {"\x1b[>c", "\x1b[>41;379;0c"},
        {"\x1b[?1000$p", "\x1b[?1000;2$y"},
        {"\x1b[c", "\x1b[?62;22c"},
    }};
    for (;;) {
        const answer* next = nullptr;
        std::size_t first = std::string::npos;
        for (const answer& a : answers)
            if (const std::size_t at = out.find(a.question, asked_); at < first) {
                first = at;
                next = &a;
            }
        if (next == nullptr) {
            // A question cut by the end of the read is looked at again with the next.
            asked_ =
                std::max(asked_, out.size() - std::min<std::size_t>(out.size(), answers[1].question.size()));
            break;
        }
        send(next->reply);
        asked_ = first + next->question.size();
    }
}

std::int64_t pty_child::cpu_us() const {
    std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    f >> ns;
    return ns / 1000;
}

long pty_child::peak_rss_kib() const {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

} // namespace bench

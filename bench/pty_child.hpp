// SPDX-License-Identifier: GPL-2.0-or-later
// A program run as a user runs it: in a pseudo-terminal that the bench opens,
// with TERM=xterm-256color, fed bytes as a terminal sends them, and with
// everything it writes read back with the time it arrived. The bench's
// terminal answers no query.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// CLOCK_MONOTONIC in microseconds.
std::int64_t now_us();

class pty_child {
public:
    // `answer`: the terminal answers the mouse-mode question (DECRQM 1000) and
    // the device attributes as xterm does; otherwise it answers nothing.
    pty_child(const std::string& path, const std::vector<std::string>& args, int cols, int rows,
              bool answer = false);
    ~pty_child();
    pty_child(const pty_child&) = delete;
    pty_child& operator=(const pty_child&) = delete;

    // When the child called exec, on the same clock as now_us.
    std::int64_t exec_us() const { return exec_us_; }
    // Writes `bytes` to the terminal's input; returns the time just before.
    std::int64_t send(std::string_view bytes);

    // Reads until the output holds `needle` at or after `from`, or `timeout_us`
    // passes; returns its offset or npos.
    std::size_t wait_for(std::string_view needle, std::size_t from, std::int64_t timeout_us);
    // Reads until no byte came for `quiet_us`, or `timeout_us` passes; true when it went quiet.
    bool wait_quiet(std::int64_t quiet_us, std::int64_t timeout_us);
    // Reads until the output grows past `size`; returns the time it did, or -1.
    std::int64_t wait_growth(std::size_t size, std::int64_t timeout_us);
    // Reads for `us` microseconds.
    void read_for(std::int64_t us);

    const std::string& output() const { return out_; }
    // When the byte at `offset` arrived.
    std::int64_t arrival(std::size_t offset) const;

    // Processor time the child has used so far, in microseconds (its
    // scheduler's own count, the sum that rusage reports).
    std::int64_t cpu_us() const;
    // The child's peak resident memory since its exec (VmHWM), in KiB. Its
    // rusage cannot say: the kernel folds the forked bench's size into
    // ru_maxrss at the exec.
    long peak_rss_kib() const;
    // Ends the child (SIGKILL) and returns its rusage.
    rusage finish();
    // Waits for the child to end by itself; false on timeout.
    bool wait_exit(std::int64_t timeout_us, rusage* usage = nullptr, int* status = nullptr);
    pid_t pid() const { return pid_; }

private:
    bool read_once(std::int64_t timeout_us);
    void answer_questions();

    pid_t pid_ = -1;
    int master_ = -1;
    std::int64_t exec_us_ = 0;
    std::string out_;
    struct chunk {
        std::size_t end;
        std::int64_t at;
    };
    std::vector<chunk> chunks_;
    bool reaped_ = false;
    bool answer_ = false;
    std::size_t asked_ = 0; // output looked at for questions so far
};

} // namespace bench

// SPDX-License-Identifier: GPL-2.0-or-later
// A program run as a user runs it: on the kit's pseudo-terminal, with
// TERM=xterm-256color, fed bytes as a terminal sends them, and with
// everything it writes read back with the time it arrived. The bench's
// terminal answers no query unless asked to answer the mouse question.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/pty.hpp"

namespace bench {

using testkit::now_us;

class pty_child : public testkit::pty {
public:
    // `answer`: the terminal answers the mouse-mode question (DECRQM 1000) and
    // the device attributes as xterm does; otherwise it answers nothing.
    pty_child(const std::string& path, const std::vector<std::string>& args, int cols, int rows,
              bool answer = false);

    // When the child called exec, on the same clock as now_us.
    std::int64_t exec_us() const { return exec_us_; }
    const std::string& output() const { return out; }

    // Processor time the child has used so far, in microseconds (its
    // scheduler's own count, the sum that rusage reports).
    std::int64_t cpu_us() const;
    // The child's peak resident memory since its exec (VmHWM), in KiB. Its
    // rusage cannot say: the kernel folds the forked bench's size into
    // ru_maxrss at the exec.
    long peak_rss_kib() const;

private:
    struct exec_plan {
        std::vector<std::string> strings; // the path, the arguments
        std::vector<char*> argv;
        int stamp[2] = {-1, -1};
    };
    pty_child(exec_plan plan, int cols, int rows, bool answer);
    static exec_plan plan_of(const std::string& path, const std::vector<std::string>& args);
    void answer_questions();

    std::int64_t exec_us_ = 0;
    std::size_t asked_ = 0; // output looked at for questions so far
};

} // namespace bench

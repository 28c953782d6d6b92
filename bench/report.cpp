// SPDX-License-Identifier: GPL-2.0-or-later
#include "report.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "stats.hpp"

namespace bench {

namespace {

// The format must take exactly one double, with a literal percent sign written as %%. A result
// over 63 characters is cut short by snprintf, not overrun.
std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// The bold marks make a missed target stand out in the rendered Markdown.
std::string yes(bool ok) { return ok ? "yes" : "**no**"; }

// The first cells of a row of samples taken in microseconds: the name, the
// median and the 99th percentile in `ms_format`, and the count.
std::string sample_cells(const char* name, const std::vector<double>& v, const char* ms_format) {
    // The row is left open after the count: the caller adds its remaining cells and the closing
    // bar, and has already skipped empty samples.
    return std::string("| ") + name + " | " + fmt(ms_format, median(v) / 1000) + " | " +
           fmt(ms_format, percentile(v, 0.99) / 1000) + " | " + std::to_string(v.size()) + " | ";
}

std::string cpu_model() {
    std::ifstream f("/proc/cpuinfo");
    // The kernel repeats the line for each processor and the first is taken. The text starts two
    // characters after the colon position's start, past the colon and its space.
    for (std::string line; std::getline(f, line);)
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    // Reached when the file cannot be read or has no such line, as on some architectures.
    return "unknown CPU";
}

std::string wire_table(const results& r) {
    std::string s =
        "## Bytes on the wire\n\n"
        "Frames recorded on the headless host from the programs' own code; ours drawn by "
        "`console::renderer` in xterm-256color's terminfo strings, the peer by ncurses " NCURSES_VERSION_TEXT
        " (`newterm`, TERM=xterm-256color, nearest 256 colours, one refresh per frame; its terminal "
        "set-up before the first clear not counted). Every frame of all three is read back by an "
        "emulated terminal (libvterm) and compared with the recorded picture: the counts are of the "
        "same pictures. The counts do not vary from run to run. Target: ours at most 0.8 of ncurses at 256 "
        "colours, at most 20 bytes for one "
        "changed cell.\n\n"
        "| Scenario | Frames | Ours, 256 colours | Ours, 24-bit | ncurses, 256 colours | Ours / ncurses | "
        "Target met | Same pictures |\n"
        "|---|---:|---:|---:|---:|---:|---|---|\n";
    // The verdict uses the unrounded ratio, while the cell shows two decimals: 0.804 prints as
    // 0.80 and still fails.
    for (const wire_row& w : r.wire) {
        // The scenario's name picks the target, a fixed 20 bytes here and a ratio to ncurses for
        // the others. summary_table compares with the same text, so a renamed scenario has to be
        // changed in both places.
        const bool one = w.scenario == "one changed cell";
        const bool ok = one ? w.ours_256 <= 20 : w.ratio() <= 0.8;
        s += "| " + w.scenario + " | " + std::to_string(w.frames) + " | " + std::to_string(w.ours_256) +
             " | " + std::to_string(w.ours_24bit) + " | " + std::to_string(w.curses_256) + " | " +
             fmt("%.2f", w.ratio()) + " | " + yes(ok) + (one ? " (<= 20 B)" : "") + " | " +
             (w.mismatch.empty() ? std::string("yes") : "**no**: " + w.mismatch) + " |\n";
    }
    s += "\nThe recorded spin drew the symbols " + r.spin_symbols + ".\n";
    return s;
}

// The length of the window is printed from `quick`, 2 or 10 seconds, and not from the plan that
// was measured, so the two have to be kept in step.
std::string cpu_table(const results& r) {
    std::string s = "## Processor time while waiting\n\n"
                    "Share of one core from the child's own processor time over " +
                    fmt("%.0f", static_cast<double>(r.quick ? 2 : 10)) +
                    " s in each state (median of the runs). Target: at most 1 %.\n\n"
                    "| State | Share of one core | Runs | Target met |\n|---|---:|---:|---|\n";
    for (const cpu_state& c : r.live.cpu) {
        // Shares are fractions of a core: a median of 0.004 becomes 0.40 and is met.
        const double m = median(c.shares) * 100;
        s += "| " + c.name + " | " + fmt("%.2f %%", m) + " | " + std::to_string(c.shares.size()) + " | " +
             yes(m <= 1.0) + " |\n";
    }
    return s;
}

// Sets wall time against the sum of the waits a sequence asks for, then lists how far single
// delays overshoot. A sequence or delay without samples gets no row.
std::string timing_table(const results& r) {
    const live_results& l = r.live;
    std::string s =
        "## Timing\n\n| Sequence | Waits | Wall time | Over the waits (median) | Runs | Target met |\n"
        "|---|---:|---:|---:|---:|---|\n";
    if (!l.opening_ms.empty()) {
        const double wall = median(l.opening_ms);
        // The sign is kept, since finishing early misses the target as well: 6,752.6 ms gives
        // +0.50 % and passes, 6,600 ms gives -1.77 % and fails.
        const double over = (wall - 6719.0) / 6719.0 * 100;
        s += "| opening sequence (first frame to the play screen) | 6719 ms | " + fmt("%.1f ms", wall) +
             " | " + fmt("%+.2f %%", over) + " | " + std::to_string(l.opening_ms.size()) + " | " +
             yes(over <= 1.0 && over >= -1.0) + " (within 1 %) |\n";
    }
    if (!l.spins.empty()) {
        std::vector<double> over;
        std::string symbols, waits, walls;
        for (const spin_timing& t : l.spins) {
            // Spins draw different symbols and so have different waits. Each is compared with its
            // own waits first, and the median is taken of the percentages: 2,010 ms over 2,000 ms
            // counts as +0.5.
            over.push_back((t.wall_ms - t.waits_ms) / t.waits_ms * 100);
            // Chosen before the symbols are appended, because their being empty is what marks the
            // first spin. The three lists share it, so their entries line up by position.
            const char* sep = symbols.empty() ? "" : "; ";
            symbols += sep;
            symbols += t.symbols;
            waits += sep;
            waits += fmt("%.0f ms", t.waits_ms);
            walls += sep;
            walls += fmt("%.1f ms", t.wall_ms);
        }
        const double m = median(over);
        s += "| one spin, Enter to the outcome (symbols " + symbols + ") | " + waits + " | " + walls + " | " +
             fmt("%+.2f %%", m) + " | " + std::to_string(l.spins.size()) + " | " + yes(std::abs(m) <= 1.0) +
             " (within 1 %) |\n";
    }
    s += "\n| delay | Overshoot, median | 99th percentile | Samples | Target met "
         "|\n|---|---:|---:|---:|---|\n";
    // The pairs hold pointers, which spares copying the sample vectors.
    for (const auto& [name, v] :
         {std::pair{"delay(1)", &l.delay1_over_us}, std::pair{"delay(100)", &l.delay100_over_us}}) {
        if (v->empty()) continue;
        // Samples are in microseconds, so 200 is the 0.2 ms of the target. The 99th percentile is
        // shown but does not count towards the verdict.
        s += sample_cells(name, *v, "%.3f ms") + yes(median(*v) < 200) + " (median < 0.2 ms) |\n";
    }
    return s;
}

// Builds one row for each program's input path and leaves out a path that has no samples.
std::string latency_table(const results& r) {
    const live_results& l = r.live;
    std::string s =
        "## Latency\n\nFrom the input written to the terminal to the first byte of the answer read "
        "back. Target: median under 1 ms, 99th percentile under 5 ms.\n\n"
        "| Path | Median | 99th percentile | Samples | Target met |\n|---|---:|---:|---:|---|\n";
    for (const auto& [name, v] :
         {std::pair{"drawing: SGR press on the canvas to the stamp", &l.press_us},
          std::pair{"game: Down in the menu to the highlight's repaint", &l.key_us}}) {
        if (v->empty()) continue;
        // Both limits are in microseconds and both must hold: a median of 400 with a 99th
        // percentile of 6,200 is a miss.
        const double m = median(*v), p = percentile(*v, 0.99);
        s += sample_cells(name, *v, "%.3f ms") + yes(m < 1000 && p < 5000) + " |\n";
    }
    return s;
}

std::string startup_table(const results& r) {
    const live_results& l = r.live;
    std::string s =
        "## Start-up and memory\n\nExec to the first byte of the first frame; peak resident memory "
        "over all runs of the program (VmHWM: ru_maxrss of a forked child also counts the bench's own "
        "pages before the exec). Targets: under 10 ms, under 4 MiB.\n\n"
        "| Program | Start-up, median | 99th percentile | Runs | Peak memory | Target met |\n"
        "|---|---:|---:|---:|---:|---|\n";
    // Start-up of the drawing program is sampled apart for the two kinds of terminal, but its peak
    // memory is one figure over all its runs, so both of its rows show the same peak.
    for (const auto& [name, v, rss] :
         {std::tuple{"reelmatik", &l.startup_game_us, l.maxrss_game_kib},
          std::tuple{"cizim, terminal answers nothing", &l.startup_drawing_us, l.maxrss_drawing_kib},
          std::tuple{"cizim, terminal answers the mouse question", &l.startup_drawing_answered_us,
                     l.maxrss_drawing_kib}}) {
        if (v->empty()) continue;
        // Time and memory share one verdict here, so a fast start with a peak of 4,096 KiB,
        // exactly 4 MiB, is still a miss.
        s += sample_cells(name, *v, "%.2f ms") + fmt("%.2f MiB", static_cast<double>(rss) / 1024) + " | " +
             yes(median(*v) < 10'000 && rss < 4096) + " |\n";
    }
    // The comparison is printed when a wait4 figure was recorded for the game; 0 is the field's
    // initial value and stands for none.
    if (l.ru_maxrss_game_kib > 0)
        s += "\nru_maxrss from wait4 reads " +
             fmt("%.2f MiB", static_cast<double>(l.ru_maxrss_game_kib) / 1024) + " (reelmatik) and " +
             fmt("%.2f MiB", static_cast<double>(l.ru_maxrss_drawing_kib) / 1024) +
             " (cizim): the kernel takes the larger of the process's high-water mark before and after its "
             "exec, and before it the child was a copy of the bench.\n";
    return s;
}

// Derives the cost per changed cell from the collector's medians, then singles out the flushes
// with no change as the cost of the compare pass.
std::string scaling_table(const results& r) {
    std::string s =
        "## Renderer scaling\n\nGoogle Benchmark, one flush of `console::renderer` at 256 colours for "
        "xterm-256color, with that many cells changed, spread evenly (median of the repetitions).\n\n"
        "| Screen | Changed cells | Bytes per flush | Time per flush | Bytes per changed cell | Time per "
        "changed cell |\n"
        "|---|---:|---:|---:|---:|---:|\n";
    for (const scaling_row& x : r.scaling) {
        // With no changed cells there is nothing to divide by; the 0 is a placeholder and those
        // rows print a dash. For 10 cells and 120 bytes the result is 12.0 bytes a cell.
        const double per = x.changed == 0 ? 0 : 1.0 / x.changed;
        s += "| " + std::to_string(x.cols) + "x" + std::to_string(x.rows) + " | " +
             std::to_string(x.changed) + " | " + fmt("%.0f", x.bytes_per_flush) + " | " +
             fmt("%.2f us", x.ns_per_flush / 1000) + " | " +
             (x.changed == 0 ? std::string("-") : fmt("%.1f", x.bytes_per_flush * per)) + " | " +
             (x.changed == 0 ? std::string("-") : fmt("%.1f ns", x.ns_per_flush * per)) + " |\n";
    }
    // Gathers the rows without changes into one phrase, dividing their time by the whole screen:
    // 4,000 ns at 80x25 reads 4.00 us, or 2.0 ns for each of 2,000 cells.
    std::string idle;
    for (const scaling_row& x : r.scaling)
        if (x.changed == 0)
            idle += (idle.empty() ? "" : ", ") + fmt("%.2f us", x.ns_per_flush / 1000) + " at " +
                    std::to_string(x.cols) + "x" + std::to_string(x.rows) + " (" +
                    fmt("%.1f ns", x.ns_per_flush / (x.cols * x.rows)) + " a cell)";
    // Without such a row the sentence would end in an empty list, so the paragraph is left out.
    if (!idle.empty())
        s += "\nThe bytes grow with the changed cells alone (none for no change). The time has a part that "
             "grows with the screen, the compare pass over every cell that a flush with nothing changed "
             "costs: " +
             idle + ".\n";
    return s;
}

// One line per target, for the README to quote.
std::string summary_table(const results& r) {
    // The targets are written out again here and not shared with the detailed tables; a changed
    // limit must be changed in both, or the two verdicts can disagree.
    const live_results& l = r.live;
    std::string s = "## Summary\n\n| Figure | Target | Measured | Met |\n|---|---|---|---|\n";
    // Captures the text by reference, so each call appends a finished row to it.
    const auto row = [&s](const std::string& figure, const std::string& target, const std::string& got,
                          bool ok) {
        s += "| " + figure + " | " + target + " | " + got + " | " + yes(ok) + " |\n";
    };
    for (const wire_row& w : r.wire) {
        if (w.scenario == "one changed cell")
            row("bytes, one changed cell", "<= 20 B", std::to_string(w.ours_256) + " B", w.ours_256 <= 20);
        else
            row("bytes, " + w.scenario + ", ours / ncurses", "<= 0.80", fmt("%.2f", w.ratio()),
                w.ratio() <= 0.8);
    }
    // The check also protects the dereference below, since max_element returns the end of an empty
    // list.
    if (!l.cpu.empty()) {
        // States are ranked by the median of their runs, so one disturbed run does not by itself
        // make a state the worst.
        const auto worst =
            std::max_element(l.cpu.begin(), l.cpu.end(), [](const cpu_state& a, const cpu_state& b) {
                return median(a.shares) < median(b.shares);
            });
        const double m = median(worst->shares) * 100;
        row("processor while waiting, the worst of " + std::to_string(l.cpu.size()) + " states", "<= 1 %",
            fmt("%.2f %%", m) + " (" + worst->name + ")", m <= 1);
    }
    if (!l.opening_ms.empty()) {
        const double over = (median(l.opening_ms) - 6719.0) / 6719.0 * 100;
        row("opening, wall time against its 6,719 ms of waits", "within 1 %", fmt("%+.2f %%", over),
            std::abs(over) <= 1);
    }
    // The same calculation as in timing_table, percentages first and then their median, so both
    // places show the same figure.
    if (!l.spins.empty()) {
        std::vector<double> over;
        for (const spin_timing& t : l.spins) over.push_back((t.wall_ms - t.waits_ms) / t.waits_ms * 100);
        const double m = median(over);
        row("one spin, wall time against its waits", "within 1 %", fmt("%+.2f %%", m), std::abs(m) <= 1);
    }
    for (const auto& [name, v] :
         {std::pair{"delay(1)", &l.delay1_over_us}, std::pair{"delay(100)", &l.delay100_over_us}})
        if (!v->empty())
            row(std::string(name) + ", median overshoot", "< 0.2 ms", fmt("%.3f ms", median(*v) / 1000),
                median(*v) < 200);
    // The median and the 99th percentile share a cell, and the unit is written once, after the
    // second.
    for (const auto& [name, v] : {std::pair{"latency, SGR press to the stamp", &l.press_us},
                                  std::pair{"latency, Down to the highlight", &l.key_us}})
        if (!v->empty()) {
            const double m = median(*v), p = percentile(*v, 0.99);
            row(std::string(name) + ", median / 99th percentile", "< 1 ms / < 5 ms",
                fmt("%.2f", m / 1000) + " / " + fmt("%.2f ms", p / 1000), m < 1000 && p < 5000);
        }
    // Time alone is judged in these rows, unlike in startup_table; memory has its own row below.
    for (const auto& [name, v] :
         {std::pair{"start-up, reelmatik", &l.startup_game_us},
          std::pair{"start-up, cizim, terminal answers nothing", &l.startup_drawing_us},
          std::pair{"start-up, cizim, terminal answers the mouse question", &l.startup_drawing_answered_us}})
        if (!v->empty()) row(name, "< 10 ms", fmt("%.2f ms", median(*v) / 1000), median(*v) < 10'000);
    // The larger program stands for both, as the target applies to either. A 0 from both means no
    // peak was recorded, and the row is dropped instead of passing.
    const long rss = std::max(l.maxrss_game_kib, l.maxrss_drawing_kib);
    if (rss > 0)
        row("peak resident memory, either program", "< 4 MiB",
            fmt("%.2f MiB", static_cast<double>(rss) / 1024), rss < 4096);
    return s;
}

} // namespace

// Reads the load and the clock at the moment of the call, so it has to be called before the
// measurements for its words "at the start" to be true.
std::string describe_machine() {
    utsname u{};
    uname(&u);
    const std::time_t t = std::time(nullptr);
    char when[32];
    // gmtime gives the time in UTC, which the format states as fixed text; local time would make
    // the label false.
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", std::gmtime(&t));
    std::ifstream load("/proc/loadavg");
    std::string one_minute;
    // The first field is the average over one minute. If the file cannot be read the string stays
    // empty and is reported as unknown.
    load >> one_minute;
    return std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " processors (nproc), " + cpu_model() +
           ", Linux " + u.release + ", load average " + (one_minute.empty() ? "unknown" : one_minute) +
           " at the start, " + when;
}

// Puts the summary first and the detailed tables after it. It reads the load itself for the line
// about the end of the run, so it belongs after the measurements.
std::string markdown(const results& r) {
    std::string s = "# Benchmark results\n\nMachine: " + r.machine + ".  \nCommand: `" + r.command + "`" +
                    (r.quick ? " (quick form: shorter windows, fewer samples)" : "") + ".\n\n";
    s += summary_table(r) + "\n" + wire_table(r) + "\n" + cpu_table(r) + "\n" + timing_table(r) + "\n" +
         latency_table(r) + "\n" + startup_table(r) + "\n" + scaling_table(r);
    std::ifstream load("/proc/loadavg");
    std::string one_minute;
    load >> one_minute;
    s += "\nLoad average at the end: " + (one_minute.empty() ? std::string("unknown") : one_minute) +
         ". The 99th percentiles of latency and of `delay` move with the machine's other load.\n";
    // Failed runs are listed last, and the heading appears when there is at least one; tables with
    // fewer samples than planned can be explained from here.
    if (!r.live.problems.empty()) {
        s += "\n## Runs that failed\n\n";
        for (const std::string& p : r.live.problems) s += "- " + p + "\n";
    }
    return s;
}

} // namespace bench

// SPDX-License-Identifier: GPL-2.0-or-later
// Every run starts its program afresh in its own terminal. The waiting states
// run side by side (each child's processor time is its own); the timing and
// latency figures run one at a time, on a machine the bench leaves quiet.
#include "live.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "pty_child.hpp"

namespace bench {

namespace {

constexpr std::string_view clear_screen = "\x1b[2J";      // opens every full frame of the renderer
constexpr std::string_view frame_corner = "\xE2\x95\x94"; // '╔': the play screen, not the opening
constexpr std::string_view down = "\x1b[B";
// Times here are in microseconds unless a name says otherwise, so 300 * ms is 300'000.
constexpr std::int64_t second = 1'000'000;
constexpr std::int64_t ms = 1000;

std::int64_t cpu_of(const rusage& ru) {
    return (std::int64_t{ru.ru_utime.tv_sec} + ru.ru_stime.tv_sec) * second + ru.ru_utime.tv_usec +
           ru.ru_stime.tv_usec;
}

// Thrown by need when a run does not go as expected. It ends that run alone: attempt and
// measure_waiting catch it and note its text in the problems.
struct failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void need(bool ok, const char* what) {
    if (!ok) throw failure(what);
}

// --- the game -------------------------------------------------------------

struct game_run {
    std::unique_ptr<pty_child> child;
    double opening_ms = 0;
    std::int64_t first_frame_us = 0; // from exec
};

game_run start_game(const programs& p) {
    game_run g{std::make_unique<pty_child>(p.reelmatik, std::vector<std::string>{}, 80, 25)};
    pty_child& c = *g.child;
    const std::size_t first = c.wait_for(clear_screen, 0, 2 * second);
    need(first != std::string::npos, "the game showed no first frame");
    // Both times are on the now_us clock, and the exec stamp is taken in the child just before
    // execve, so the fork is not counted.
    g.first_frame_us = c.arrival(first) - c.exec_us();
    return g;
}

// Waits out the opening; its wall time runs from the first frame to the
// first byte of the 80-column play screen.
void reach_menu(game_run& g) {
    pty_child& c = *g.child;
    const std::size_t corner = c.wait_for(frame_corner, 0, 15 * second);
    need(corner != std::string::npos, "the game never showed the play screen");
    // Searching backwards from the corner finds the clear that opened the play screen's own frame.
    // With clears at offsets 0, 4000 and 9000 and the corner at 9050, play is 9000 and first is 0.
    const std::size_t play = c.output().rfind(clear_screen, corner);
    const std::size_t first = c.output().find(clear_screen);
    g.opening_ms = static_cast<double>(c.arrival(play) - c.arrival(first)) / ms;
    // Later steps take any growth of the output as the answer to their input, so the menu's own
    // painting has to be over first.
    need(c.wait_quiet(300 * ms, 5 * second), "the menu did not settle");
}

// Sends one key and waits for its repaint, so it suits only keys that change the screen. The
// closing wait for quiet is not checked: a screen that keeps painting delays the caller but does
// not fail the run.
void key(pty_child& c, std::string_view bytes) {
    const std::size_t before = c.output().size();
    c.send(bytes);
    need(c.wait_growth(before, 2 * second) >= 0, "a key brought no repaint");
    c.wait_quiet(50 * ms, 2 * second);
}

// The PC generator: what a spin seeded with `seed` draws.
std::array<int, 3> draw(std::uint16_t seed) {
    std::uint32_t state = seed;
    std::array<int, 3> t{};
    for (int& s : t) {
        // Unsigned arithmetic wraps at 32 bits, as the generator needs. Seed 0 gives state 1,
        // whose upper half is 0, so symbol 1; the next state is 22695478, whose upper half is 346,
        // and 346 % 6 + 1 is symbol 5.
        state = state * 22695477U + 1U;
        s = static_cast<int>((state >> 16) & 0x7FFF) % 6 + 1;
    }
    return t;
}

// Each reel waits 7 x 30 + 7 x 100 ms, then 250 ms for each stopping frame.
int spin_waits(std::array<int, 3> t) { return 3 * 910 + 250 * (t[0] + t[1] + t[2] + 3); }
// The number of waits that spin_waits adds up: 14 for each reel and one for each stopping frame.
// Symbols 1, 5 and 2 make 42 + 8 + 3 = 53 waits, lasting 2730 + 250 * 11 = 5480 ms.
int spin_delays(std::array<int, 3> t) { return 3 * 14 + t[0] + t[1] + t[2] + 3; }

// The spin seeds from the clock's seconds at Enter; of the two seconds that
// could be, the one whose number of reel frames matches what came is it.
std::array<int, 3> spun(std::int64_t second_at_enter, std::size_t writes) {
    // The seed is the low 16 bits of the seconds. The second after is tried too, since the clock
    // may tick between the bench's reading and the game's.
    const auto a = draw(static_cast<std::uint16_t>(second_at_enter));
    const auto b = draw(static_cast<std::uint16_t>(second_at_enter + 1));
    const auto off = [writes](std::array<int, 3> t) {
        return std::abs(static_cast<long>(writes) - spin_delays(t));
    };
    // On a tie the second read before Enter wins.
    return off(b) < off(a) ? b : a;
}

// Counts the runs of bytes in [from, to) that share an arrival time, taking each run as one write.
// Arrival times 100, 100, 250, 250, 400 make three; starting from -1 lets the first byte open a
// run.
std::size_t writes_between(const pty_child& c, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::int64_t last = -1; from < to; ++from)
        if (const std::int64_t t = c.arrival(from); t != last) {
            ++n;
            last = t;
        }
    return n;
}

spin_timing spin(pty_child& c) {
    key(c, down); // the highlight on the spin item
    // Taken after the highlight's repaint, which would otherwise be counted among the reel frames.
    const std::size_t from = c.output().size();
    // Read before Enter goes out, so that the game's own reading can be this second or later, but
    // not earlier.
    const std::int64_t second_at_enter = std::time(nullptr);
    const std::int64_t enter = c.send("\r");
    std::size_t outcome = std::string::npos;
    for (const std::int64_t end = now_us() + 20 * second; outcome == std::string::npos && now_us() < end;) {
        c.read_for(5 * ms);
        // Either word may end the spin. As npos is the largest value, min gives the one that was
        // found, and npos only while neither has come.
        outcome = std::min(c.output().find("DENEY", from), c.output().find("KAZANDINIZ", from));
    }
    need(outcome != std::string::npos, "the spin showed no outcome");
    // The end is exclusive, so the + 1 brings in the write that carries the outcome's first byte.
    const auto symbols = spun(second_at_enter, writes_between(c, from, outcome + 1));
    const std::string names =
        std::to_string(symbols[0]) + "," + std::to_string(symbols[1]) + "," + std::to_string(symbols[2]);
    need(c.wait_quiet(300 * ms, 5 * second), "the spin did not settle");
    return {static_cast<double>(c.arrival(outcome) - enter) / ms, static_cast<double>(spin_waits(symbols)),
            names};
}

void help_page(pty_child& c) {
    for (int i = 0; i < 3; ++i) key(c, down);
    // The search for the page's text starts here, so nothing painted earlier can match.
    const std::size_t from = c.output().size();
    c.send("\r");
    need(c.wait_for("-- Oyun Nas", from, 5 * second) != std::string::npos, "no help page");
    need(c.wait_quiet(300 * ms, 5 * second), "the help page did not settle");
}

// --- the drawing program --------------------------------------------------

std::unique_ptr<pty_child> start_drawing(const programs& p, std::int64_t* first_frame_us = nullptr,
                                         bool answer = false) {
    auto c = std::make_unique<pty_child>(p.cizim, std::vector<std::string>{}, 80, 50, answer);
    const std::size_t first = c->wait_for(clear_screen, 0, 3 * second);
    need(first != std::string::npos, "the drawing program showed no first frame");
    if (first_frame_us != nullptr) *first_frame_us = c->arrival(first) - c->exec_us();
    return c;
}

// A mouse report in xterm's SGR form, columns and rows counted from 1. A final 'M' is a press or a
// motion, 'm' a release; code 0 is the left button, and 35 is motion (32) with no button (3).
std::string sgr(int code, int col, int row, char final) {
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(col) + ";" + std::to_string(row) + final;
}

// --- the waiting states -----------------------------------------------------

struct cpu_sample {
    double share;
    long maxrss_kib;    // VmHWM
    long ru_maxrss_kib; // what wait4 says
};

// The share of one core that the child takes over the window: its own
// count at the start, its rusage when it is ended right after.
cpu_sample waiting(pty_child& c, std::int64_t window_us) {
    const std::int64_t t0 = now_us();
    const std::int64_t cpu0 = c.cpu_us();
    // Reading on through the window keeps the terminal drained, so a child that still paints is
    // not held up by a full buffer.
    c.read_for(window_us);
    const std::int64_t t1 = now_us();
    // Has to come before finish: the figure is read from /proc, where the child's entry goes once
    // it has been waited for.
    const long peak = c.peak_rss_kib();
    const rusage ru = c.finish();
    // A child that used 500'000 us of processor time over a window of 10'000'000 us has a share of
    // 0.05.
    return {static_cast<double>(cpu_of(ru) - cpu0) / static_cast<double>(t1 - t0), peak, ru.ru_maxrss};
}

struct job_result {
    std::string state;
    cpu_sample cpu{};
    // Negative means that no opening was timed, as for the drawing program; add_cpu then leaves it
    // out.
    double opening_ms = -1;
    std::vector<spin_timing> spins;
    bool game = true;
};

using job = std::function<job_result(const programs&, std::int64_t)>;

job game_job(const std::string& name, const std::function<void(game_run&, job_result&)>& to_state) {
    // The captures are copies because the job runs later, on another thread, when the arguments
    // are gone. The measurement comes last since waiting ends the child.
    return [name, to_state](const programs& p, std::int64_t window) {
        game_run g = start_game(p);
        reach_menu(g);
        job_result r;
        r.state = name;
        r.opening_ms = g.opening_ms;
        to_state(g, r);
        r.cpu = waiting(*g.child, window);
        return r;
    };
}

job drawing_job(const std::string& name, bool held) {
    return [name, held](const programs& p, std::int64_t window) {
        auto c = start_drawing(p);
        need(c->wait_quiet(300 * ms, 5 * second), "the drawing screen did not settle");
        key(*c, sgr(35, 40, 20, 'M')); // the mouse onto the canvas, no button
        // No release is ever sent, so the button counts as held for the whole window.
        if (held) key(*c, sgr(0, 40, 20, 'M'));
        c->wait_quiet(300 * ms, 2 * second);
        job_result r;
        r.state = name;
        r.game = false;
        r.cpu = waiting(*c, window);
        return r;
    };
}

std::vector<job> waiting_jobs() {
    return {
        game_job("game: menu wait", [](game_run&, job_result&) {}),
        game_job("game: wait after a spin",
                 [](game_run& g, job_result& r) { r.spins.push_back(spin(*g.child)); }),
        game_job("game: help page", [](game_run& g, job_result&) { help_page(*g.child); }),
        drawing_job("drawing: no button held", false),
        drawing_job("drawing: left button held still", true),
    };
}

void add_cpu(live_results& out, const job_result& r) {
    auto it =
        std::find_if(out.cpu.begin(), out.cpu.end(), [&](const cpu_state& s) { return s.name == r.state; });
    // A state's first result makes its entry and later repeats add to it, so the entries stand in
    // the order in which results are collected.
    if (it == out.cpu.end()) it = out.cpu.insert(out.cpu.end(), cpu_state{r.state, {}});
    it->shares.push_back(r.cpu.share);
    if (r.opening_ms >= 0) out.opening_ms.push_back(r.opening_ms);
    out.spins.insert(out.spins.end(), r.spins.begin(), r.spins.end());
    // The peaks are kept as the largest over all runs, apart for the two programs.
    long& rss = r.game ? out.maxrss_game_kib : out.maxrss_drawing_kib;
    rss = std::max(rss, r.cpu.maxrss_kib);
    long& ru = r.game ? out.ru_maxrss_game_kib : out.ru_maxrss_drawing_kib;
    ru = std::max(ru, r.cpu.ru_maxrss_kib);
}

void measure_waiting(const programs& p, const live_plan& plan, live_results& out) {
    // The tasks hold p and plan by reference, which is sound because a future from std::async
    // waits for its task at the latest when it is destroyed. Each job is copied, as the vector it
    // comes from lasts only for one repeat.
    std::vector<std::future<job_result>> runs;
    for (int i = 0; i < plan.repeats; ++i)
        for (const job& j : waiting_jobs())
            runs.push_back(std::async(std::launch::async, [&p, &plan, j, i] {
                // A second apart, so that the spins seed from different seconds.
                std::this_thread::sleep_for(std::chrono::milliseconds(1100 * i));
                return j(p, plan.window_us);
            }));
    for (auto& r : runs) {
        try {
            // get rethrows what the task threw, so one failed run costs only its own figures.
            // Results are merged on this thread alone, and out needs no lock.
            add_cpu(out, r.get());
        } catch (const std::exception& e) {
            out.problems.push_back(std::string("waiting state: ") + e.what());
        }
    }
}

// --- timing and latency, one at a time --------------------------------------

void measure_delay(const programs& p, const live_plan& plan, live_results& out) {
    char path[] = "/tmp/delay_probe_XXXXXX";
    const int fd = mkstemp(path);
    need(fd >= 0, "no file for the delay probe");
    // Only the name is needed: the probe opens the file itself.
    close(fd);
    pty_child c(p.delay_probe, {std::to_string(plan.delay1_count), std::to_string(plan.delay100_count), path},
                80, 25);
    // The sum of the delays asked for. 1000 of 1 ms and 100 of 100 ms make 11 s, and the probe is
    // given twice that and 10 s more, 32 s in all.
    const std::int64_t expected = (plan.delay1_count + 100LL * plan.delay100_count) * ms;
    need(c.wait_exit(expected * 2 + 10 * second), "the delay probe did not finish");
    std::FILE* f = std::fopen(path, "r");
    int wanted = 0;
    long long over = 0;
    // The probe writes its file after its last delay, so this has to follow its exit. Reading
    // stops at the end or at the first line that is not two numbers.
    while (f != nullptr && std::fscanf(f, "%d %lld", &wanted, &over) == 2)
        (wanted == 1 ? out.delay1_over_us : out.delay100_over_us).push_back(static_cast<double>(over));
    if (f != nullptr) std::fclose(f);
    unlink(path);
    // A file that could not be opened ends up here too, with both lists empty.
    need(!out.delay1_over_us.empty() && !out.delay100_over_us.empty(), "the delay probe wrote nothing");
}

// The time from writing `bytes` to the first byte of the answer.
double answer_us(pty_child& c, std::string_view bytes) {
    // Noted before sending, so that even an answer that comes at once counts as growth.
    const std::size_t before = c.output().size();
    const std::int64_t sent = c.send(bytes);
    const std::int64_t got = c.wait_growth(before, second);
    need(got >= 0, "no answer to the input");
    return static_cast<double>(got - sent);
}

void measure_press_latency(const programs& p, const live_plan& plan, live_results& out) {
    auto c = start_drawing(p);
    need(c->wait_quiet(300 * ms, 5 * second), "the drawing screen did not settle");
    for (int i = 0; i < plan.latency_samples; ++i) {
        // A fresh canvas cell each time, so that every press paints.
        const int col = 14 + i % 64, row = 10 + (i / 64) * 3;
        // Samples 0 to 63 take columns 14 to 77 of row 10, sample 64 starts again at column 14 of
        // row 13, and sample 199 lands on column 21 of row 19.
        out.press_us.push_back(answer_us(*c, sgr(0, col, row, 'M')));
        c->wait_quiet(3 * ms, second);
        // The button is let go and its output waited out, so that the next sample times a press
        // and not the end of this one.
        c->send(sgr(0, col, row, 'm'));
        c->wait_quiet(3 * ms, second);
    }
    out.maxrss_drawing_kib = std::max(out.maxrss_drawing_kib, c->peak_rss_kib());
}

void measure_key_latency(const programs& p, const live_plan& plan, live_results& out) {
    game_run g = start_game(p);
    reach_menu(g);
    for (int i = 0; i < plan.latency_samples; ++i) {
        // Each sample moves the menu's highlight one step, and that repaint is the answer being
        // timed.
        out.key_us.push_back(answer_us(*g.child, down));
        g.child->wait_quiet(3 * ms, second);
    }
    out.maxrss_game_kib = std::max(out.maxrss_game_kib, g.child->peak_rss_kib());
}

void measure_startup(const programs& p, const live_plan& plan, live_results& out) {
    for (int i = 0; i < plan.startup_runs; ++i) {
        game_run g = start_game(p);
        out.startup_game_us.push_back(static_cast<double>(g.first_frame_us));
        std::int64_t first = 0;
        auto d = start_drawing(p, &first);
        out.startup_drawing_us.push_back(static_cast<double>(first));
        // The same start once more, on a terminal that replies to the program's queries, to be set
        // beside the silent one.
        auto answered = start_drawing(p, &first, true);
        out.startup_drawing_answered_us.push_back(static_cast<double>(first));
    }
}

// Runs one measurement and turns an exception into a line of problems. Figures gathered before the
// failure stay in out.
void attempt(live_results& out, const char* what, const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        out.problems.push_back(std::string(what) + ": " + e.what());
    }
}

} // namespace

live_results measure_live(const programs& p, const live_plan& plan) {
    live_results out;
    attempt(out, "start-up", [&] { measure_startup(p, plan, out); });
    attempt(out, "delay", [&] { measure_delay(p, plan, out); });
    attempt(out, "press latency", [&] { measure_press_latency(p, plan, out); });
    attempt(out, "key latency", [&] { measure_key_latency(p, plan, out); });
    // Left to the end because it runs many children at once, which would disturb the timings taken
    // one by one above.
    attempt(out, "waiting states", [&] { measure_waiting(p, plan, out); });
    return out;
}

} // namespace bench

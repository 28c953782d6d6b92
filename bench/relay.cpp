// SPDX-License-Identifier: GPL-2.0-or-later
// relay [--runs N] [--latency MS] REELMATIK [BITS_PER_SECOND...]: the game's
// opening over a slow link. The game runs in a pseudo-terminal of the
// bench's own (TERM=xterm-256color, 80x25); the relay reads all it writes at
// once, as sshd does, and passes it on to a terminal (libvterm) at the
// link's rate, 8 bits a byte, each piece a further latency late; the
// terminal's answers go back the same way. With no rates given, 9,600 and
// 56,000 bit/s; 50 ms of latency each way; 3 runs side by side, the median.
//
// For each run: the opening on the terminal, from the first byte it got to
// the last byte of the play screen, against the 6,719 ms of the opening's
// waits; and how late the play screen is complete, from the moment the
// program reached it (its first write and the waits), against what its own
// bytes take at the link's rate plus the latency: more than that is a
// backlog of earlier frames. The picture left on the terminal is checked
// against the same run on a link without limits. Then the spin typed ahead:
// Down and Enter as soon as the game has written its play screen, and each
// write of the spin, how much later it is on the terminal than its own
// bytes and the latency.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "pty_child.hpp"
#include "stats.hpp"
#include "testkit/emulator.hpp"

namespace {

constexpr std::int64_t second = 1'000'000;
constexpr std::int64_t ms = 1000;
constexpr std::int64_t opening_waits_us = 6'719 * ms;
constexpr std::string_view frame_corner = "\xE2\x95\x94"; // '╔': the game's play screen
// How long the output must stand still, the play screen drawn, for the run to end.
constexpr std::int64_t quiet_us = 1'500 * ms;
// A piece of the link: the terminal is fed this much at a time.
constexpr std::size_t piece_bytes = 16;

struct piece {
    std::int64_t at_us; // when it reaches the other end
    std::string bytes;
};

// One direction of the link: bytes in at one end, out at the other after
// their time on the wire (none with no rate) and the latency.
class wire {
public:
    wire(long bits_per_second, std::int64_t latency_us) : rate_(bits_per_second), latency_(latency_us) {}
    // Puts `bytes` on the wire; when the last of them reaches the other end.
    std::int64_t put(std::string_view bytes, std::int64_t now) {
        for (std::size_t i = 0; i < bytes.size(); i += piece_bytes) {
            const std::string_view p = bytes.substr(i, piece_bytes);
            free_at_ = std::max(free_at_, now) + on_wire_us(p.size());
            pieces_.push_back({free_at_ + latency_, std::string(p)});
        }
        return free_at_ + latency_;
    }
    // The pieces due by `now`.
    std::string take(std::int64_t now, std::int64_t* last_at = nullptr) {
        std::string out;
        while (!pieces_.empty() && pieces_.front().at_us <= now) {
            out += pieces_.front().bytes;
            if (last_at != nullptr) *last_at = pieces_.front().at_us;
            pieces_.pop_front();
        }
        return out;
    }
    std::int64_t next_us() const { return pieces_.empty() ? -1 : pieces_.front().at_us; }
    std::int64_t on_wire_us(std::size_t bytes) const {
        return rate_ <= 0 ? 0 : static_cast<std::int64_t>(bytes) * 8 * second / rate_;
    }

private:
    long rate_;
    std::int64_t latency_;
    std::int64_t free_at_ = 0;
    std::deque<piece> pieces_;
};

struct result {
    bool ok = false;
    // The spin typed ahead: each write of the program after the keys, how
    // much later than its own bytes and the latency it was on the terminal.
    int spin_writes = 0;
    int spin_writes_late = 0; // by more than late_by_us
    double spin_worst_ms = 0;
    double outcome_late_ms = 0; // the spin's last picture, likewise
    bool outcome_shown = false;
    double opening_ms = 0;      // on the terminal, first byte to the play screen's last
    double late_ms = 0;         // the play screen complete, after the program reached it
    double own_ms = 0;          // its own bytes at the link's rate, plus the latency
    std::size_t play_bytes = 0; // what the program wrote from reaching the play screen on
    std::vector<std::string> picture;
};

// The bytes of `s` up to an unfinished UTF-8 character at its end, which
// the emulator is given with the rest of it.
std::size_t whole_characters(std::string_view s) {
    std::size_t start = s.size();
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, s.size()); ++back) {
        const auto b = static_cast<unsigned char>(s[s.size() - back]);
        if ((b & 0xC0) == 0x80) continue; // a continuation byte
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (length > back) start = s.size() - back;
        break;
    }
    return start;
}

std::vector<std::string> picture_of(const testkit::emulator& t) {
    std::vector<std::string> rows;
    for (int row = 1; row <= t.rows(); ++row) rows.push_back(t.text(1, row, t.cols()));
    return rows;
}

// A write shown later than this beyond its own time on the link is late.
constexpr std::int64_t late_by_us = 100 * ms;

// What the terminal shows in the message window after a spin.
bool outcome_on(const testkit::emulator& t) {
    const std::string row = t.text(1, 12, 80);
    return row.find("T e k r a r") != std::string::npos || row.find("Tebrikler") != std::string::npos;
}

struct write_seen {
    std::int64_t written_us;
    std::size_t bytes;
    std::int64_t shown_us; // its last byte on the terminal
};

// `spin`: as soon as the program has written the play screen, Down and
// Enter are typed at the terminal (still drawing it): the spin's frames
// come while the link is behind.
result run(const std::string& game, long rate, std::int64_t latency_us, bool spin = false) {
    bench::pty_child c(game, {}, 80, 25);
    testkit::emulator screen(80, 25);
    wire down(rate, latency_us);
    wire up(rate, latency_us);
    result r;
    std::int64_t first_written = -1, first_shown = -1, last_shown = -1, last_written = -1;
    std::vector<write_seen> writes;
    std::int64_t typed = -1;
    const std::int64_t give_up = bench::now_us() + 60 * second;
    std::size_t seen = 0;
    std::string unfed;
    for (;;) {
        const std::int64_t now = bench::now_us();
        if (now > give_up) return r;
        std::int64_t next = now + 20 * ms;
        for (const std::int64_t t : {down.next_us(), up.next_us()})
            if (t >= 0) next = std::min(next, t);
        c.read_once(std::max<std::int64_t>(next - now, 0));
        const std::int64_t t = bench::now_us();
        if (c.output().size() > seen) {
            const std::string_view fresh = std::string_view(c.output()).substr(seen);
            if (first_written < 0) first_written = t;
            last_written = t;
            writes.push_back({t, fresh.size(), down.put(fresh, t)});
            seen = c.output().size();
        }
        std::int64_t at = -1;
        const std::string shown = down.take(t, &at);
        if (!shown.empty()) {
            if (first_shown < 0) first_shown = at;
            last_shown = at;
            unfed += shown;
            const std::size_t whole = whole_characters(unfed);
            screen.feed(std::string_view(unfed).substr(0, whole));
            unfed.erase(0, whole);
            up.put(screen.replies, t);
            screen.replies.clear();
        }
        const std::string answers = up.take(t);
        if (!answers.empty()) c.send(answers);
        const bool drawn = c.output().find(frame_corner) != std::string::npos;
        if (spin && drawn && typed < 0) {
            typed = t;
            up.put("\x1b[B\r", t);
        }
        if (drawn && down.next_us() < 0 && t - last_written > quiet_us && t - last_shown > quiet_us) break;
    }
    // The program reached the play screen after its first write and the waits.
    const std::int64_t reached = first_written + opening_waits_us;
    for (const write_seen& w : writes) {
        if (w.written_us >= reached - 50 * ms) r.play_bytes += w.bytes;
        if (typed < 0 || w.written_us <= typed) continue;
        const std::int64_t late = w.shown_us - w.written_us - down.on_wire_us(w.bytes) - latency_us;
        ++r.spin_writes;
        if (late > late_by_us) ++r.spin_writes_late;
        r.spin_worst_ms = std::max(r.spin_worst_ms, static_cast<double>(late) / 1000.0);
        r.outcome_late_ms = std::max(0.0, static_cast<double>(late) / 1000.0);
    }
    r.outcome_shown = outcome_on(screen);
    r.opening_ms = static_cast<double>(last_shown - first_shown) / 1000.0;
    r.late_ms = static_cast<double>(last_shown - reached) / 1000.0;
    r.own_ms = static_cast<double>(down.on_wire_us(r.play_bytes) + latency_us) / 1000.0;
    r.picture = picture_of(screen);
    r.ok = true;
    return r;
}

int usage() {
    std::fputs("usage: relay [--runs N] [--latency MS] REELMATIK [BITS_PER_SECOND...]\n", stderr);
    return 2;
}

} // namespace

// `runs` runs of `one` side by side: the ones that worked; `status` is 1
// when one did not.
template <class F> std::vector<result> side_by_side(int runs, int& status, const F& one) {
    std::vector<std::future<result>> futures;
    for (int i = 0; i < runs; ++i) futures.push_back(std::async(std::launch::async, one));
    std::vector<result> done;
    for (auto& f : futures) {
        result r = f.get();
        if (r.ok) done.push_back(std::move(r));
        else status = 1;
    }
    return done;
}

int main(int argc, char** argv) {
    int runs = 3;
    std::int64_t latency_us = 50 * ms;
    std::string game;
    std::vector<long> rates;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if ((a == "--runs" || a == "--latency") && i + 1 < argc) {
            const long v = std::atol(argv[++i]);
            if (v < 0 || (a == "--runs" && v == 0)) return usage();
            if (a == "--runs") runs = static_cast<int>(v);
            else latency_us = v * ms;
        } else if (game.empty()) {
            game = a;
        } else {
            rates.push_back(std::atol(argv[i]));
            if (rates.back() <= 0) return usage();
        }
    }
    if (game.empty()) return usage();
    if (rates.empty()) rates = {9'600, 56'000};
    const result reference = run(game, 0, 0);
    if (!reference.ok) {
        std::fputs("relay: the game never reached its play screen\n", stderr);
        return 1;
    }
    std::printf("| link | opening on the terminal, ms (over its 6,719 ms of waits) | play screen late, ms | "
                "its own bytes at the rate + latency, ms | backlog, ms | picture as on a fast link |\n"
                "|---|---|---|---|---|---|\n");
    int status = 0;
    for (const long rate : rates) {
        std::vector<double> opening, late, own, backlog;
        bool same = true;
        for (const result& r :
             side_by_side(runs, status, [&, rate] { return run(game, rate, latency_us); })) {
            opening.push_back(r.opening_ms);
            late.push_back(r.late_ms);
            own.push_back(r.own_ms);
            backlog.push_back(std::max(0.0, r.late_ms - r.own_ms));
            same = same && r.picture == reference.picture;
        }
        if (opening.empty()) continue;
        const double o = bench::median(opening);
        std::printf("| %ld bit/s, %lld ms | %.0f (%+.1f %%) | %.0f | %.0f | %.0f | %s |\n", rate,
                    static_cast<long long>(latency_us / ms), o, (o * 1000.0 / opening_waits_us - 1.0) * 100.0,
                    bench::median(late), bench::median(own), bench::median(backlog), same ? "yes" : "no");
        if (!same) status = 1;
    }
    std::printf(
        "\nThe spin typed ahead (Down, Enter as the play screen is written):\n\n"
        "| link | writes of the spin | of them late by over 100 ms | the latest, ms | its last picture "
        "late, ms | outcome shown |\n|---|---|---|---|---|---|\n");
    for (const long rate : rates) {
        std::vector<double> writes, late, worst, outcome;
        bool shown = true;
        for (const result& r :
             side_by_side(runs, status, [&, rate] { return run(game, rate, latency_us, true); })) {
            writes.push_back(r.spin_writes);
            late.push_back(r.spin_writes_late);
            worst.push_back(r.spin_worst_ms);
            outcome.push_back(r.outcome_late_ms);
            shown = shown && r.outcome_shown;
        }
        if (writes.empty()) continue;
        std::printf("| %ld bit/s, %lld ms | %.0f | %.0f | %.0f | %.0f | %s |\n", rate,
                    static_cast<long long>(latency_us / ms), bench::median(writes), bench::median(late),
                    bench::median(worst), bench::median(outcome), shown ? "yes" : "no");
        if (!shown) status = 1;
    }
    return status;
}

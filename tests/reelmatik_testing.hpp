// SPDX-License-Identifier: GPL-2.0-or-later
// What the reelmatik tests share: the game's own names, the slot machine's
// generator worked out independently of the console, and readable pictures
// of the screen (glyphs as UTF-8, attributes as letters).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp857.hpp"
#include "console/headless/host.hpp"
#include "console/screen.hpp"
#include "testkit/snapshot.hpp"

namespace reelmatik {
extern std::int16_t para, harcanan, kazanilan;
void main();
void hareket(std::int16_t* secimptr);
void menu();
void ekran();
void makinaciz();
void sayibul();
void nasiloynanir();
void yapim();
void giris();
} // namespace reelmatik

namespace reelmatik_testing {

using triple = std::array<int, 3>;

// The PC generator behind srand/rand: state = seed, then state * 22695477 + 1
// per draw, bits 16 to 30 returned. A spin draws rand() % 6 + 1 three times.
inline triple draw(std::uint16_t seed) {
    std::uint32_t state = seed;
    triple t{};
    for (int& s : t) {
        state = state * 22695477U + 1U;
        s = static_cast<int>((state >> 16) & 0x7FFF) % 6 + 1;
    }
    return t;
}

// The first seed whose spin draws `want`.
inline std::optional<std::uint16_t> seed_for(triple want) {
    for (std::uint32_t s = 0; s <= 0xFFFF; ++s)
        if (draw(static_cast<std::uint16_t>(s)) == want) return static_cast<std::uint16_t>(s);
    return std::nullopt;
}

// A clock reading whose low 16 bits are `seed`, far from the epoch like a real one.
inline std::int64_t seconds_with_seed(std::uint16_t seed) { return (std::int64_t{25'000} << 16) + seed; }

enum class outcome { three, pair, loss };
inline outcome outcome_of(triple t) {
    if (t[0] == t[1] && t[1] == t[2]) return outcome::three;
    if ((t[0] == t[1] || t[1] == t[2]) && t[0] != t[2]) return outcome::pair;
    return outcome::loss;
}

// The waits of one spin: per reel two fast cycles of seven frames at 30 and
// 100 ms, then 250 ms for each code from 0 up to the reel's symbol.
inline std::vector<int> spin_delays(triple symbols) {
    std::vector<int> d;
    for (const int symbol : symbols) {
        d.insert(d.end(), 7, 30);
        d.insert(d.end(), 7, 100);
        d.insert(d.end(), static_cast<std::size_t>(symbol + 1), 250);
    }
    return d;
}

// The waits of the opening: the title, its flash, the rising name (19 steps
// of 1 and 100 ms) and the winking face.
inline std::vector<int> opening_delays() {
    std::vector<int> d{1000};
    d.insert(d.end(), 8, 250);
    for (int step = 0; step < 19; ++step) {
        d.push_back(1);
        d.push_back(100);
    }
    d.insert(d.end(), {400, 400, 1000});
    return d;
}

// The cells of a screen model or a kept frame, read 1-based.
struct picture : testkit::pc_cells {
    using pc_cells::pc_cells;

    // Columns x1 to x2 of row y as the PC shows them (code 0 as a blank).
    std::string text(int y, int x1 = 1, int x2 = 0) const { return testkit::text(*this, y, x1, x2); }
    // Row y without its trailing blanks.
    std::string line(int y) const {
        std::string t = text(y);
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    }
    // The attributes of columns x1 to x2 of row y, one letter each.
    std::string colours(int y, int x1 = 1, int x2 = 0) const {
        return testkit::row(*this, y, x1, x2, [](console::cell c) { return letter(c.attr); });
    }
    // Every cell of columns x1 to x2 of row y has attribute `a`.
    bool all(int y, int x1, int x2, std::uint8_t a) const {
        for (int x = x1; x <= x2; ++x)
            if (at(x, y).attr != a) return false;
        return true;
    }

    static char letter(std::uint8_t a) {
        switch (a) {
        case 0x1A: return 'g'; // light green on blue: the play screen
        case 0x1B: return 'c'; // light cyan on blue: the machine
        case 0x4A: return 'h'; // light green on red: the highlight, the help page
        case 0x02: return 'G'; // green on black
        case 0x04: return 'R'; // red on black
        case 0x01: return 'B'; // blue on black
        case 0x0A: return 'L'; // light green on black
        case 0x0F: return 'W'; // white on black
        case 0x07: return '.'; // the normal attribute
        default: return '?';
        }
    }
};

} // namespace reelmatik_testing

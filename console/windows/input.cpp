// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/windows/input.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "console/cp857.hpp"

namespace console::windows {

namespace {

constexpr std::uint16_t vk_tab = 0x09;
constexpr std::uint16_t vk_menu = 0x12; // Alt

// A key without a character: its virtual-key code, its set-1 scan code (a
// record may carry only that) and the code getch gives after the 0. The
// PC's second code is the scan code itself but for F11 and F12.
struct extended_key {
    std::uint16_t vk;
    std::uint16_t scan;
    std::uint8_t pc;
};

// clang-format off
constexpr auto extended_keys = std::to_array<extended_key>({
    {0x24, 0x47, 71}, {0x26, 0x48, 72}, {0x21, 0x49, 73}, {0x25, 0x4B, 75},   // Home Up PgUp Left
    {0x27, 0x4D, 77}, {0x23, 0x4F, 79}, {0x28, 0x50, 80}, {0x22, 0x51, 81},   // Right End Down PgDn
    {0x2D, 0x52, 82}, {0x2E, 0x53, 83},                                       // Insert Delete
    {0x70, 0x3B, 59}, {0x71, 0x3C, 60}, {0x72, 0x3D, 61}, {0x73, 0x3E, 62},   // F1 to F4
    {0x74, 0x3F, 63}, {0x75, 0x40, 64}, {0x76, 0x41, 65}, {0x77, 0x42, 66},   // F5 to F8
    {0x78, 0x43, 67}, {0x79, 0x44, 68}, {0x7A, 0x57, 133}, {0x7B, 0x58, 134}, // F9 to F12
});

// What an xterm sends for each of those second codes (and Shift-Tab's 15):
// sequences the decoder knows.
struct sequence {
    std::uint8_t pc;
    std::string_view bytes;
};
constexpr auto sequences = std::to_array<sequence>({
    {71, "\x1b[H"}, {72, "\x1b[A"}, {73, "\x1b[5~"}, {75, "\x1b[D"}, {77, "\x1b[C"}, {79, "\x1b[F"},
    {80, "\x1b[B"}, {81, "\x1b[6~"}, {82, "\x1b[2~"}, {83, "\x1b[3~"}, {15, "\x1b[Z"},
    {59, "\x1bOP"}, {60, "\x1bOQ"}, {61, "\x1bOR"}, {62, "\x1bOS"}, {63, "\x1b[15~"}, {64, "\x1b[17~"},
    {65, "\x1b[18~"}, {66, "\x1b[19~"}, {67, "\x1b[20~"}, {68, "\x1b[21~"}, {133, "\x1b[23~"}, {134, "\x1b[24~"},
});
// clang-format on

// The character's CP857 code; a surrogate half, or a character CP857
// lacks, gives none.
std::optional<pc_key> typed(char16_t ch) {
    if (ch >= 0xD800 && ch <= 0xDFFF) return std::nullopt;
    const int code = cp857::from_unicode(ch);
    if (code <= 0) return std::nullopt;
    return pc_key{static_cast<std::uint8_t>(code), 0};
}

// By the virtual key, or by the scan code where a record has no virtual key.
// A modifier held changes nothing: an arrow is an arrow however it came, as
// the decoder takes a terminal's modified keys.
std::optional<pc_key> extended(const key_record& r) {
    const auto k = std::find_if(extended_keys.begin(), extended_keys.end(), [&r](const extended_key& e) {
        return r.vk != 0 ? e.vk == r.vk : e.scan == r.scan;
    });
    if (k == extended_keys.end()) return std::nullopt;
    return pc_key{0, k->pc};
}

} // namespace

std::optional<pc_key> pc_key_of(const key_record& r) {
    if (!r.down) return r.vk == vk_menu && r.ch != 0 ? typed(r.ch) : std::nullopt;
    if (r.vk == vk_tab && (r.control & control::shift) != 0) return pc_key{0, 15};
    if (r.ch != 0) return typed(r.ch);
    return extended(r);
}

std::string terminal_bytes(pc_key k) {
    if (k.code >= 0x80) return std::string(cp857::to_utf8(cp857::unicode[k.code]).view());
    if (k.code != 0) return std::string(1, static_cast<char>(k.code));
    const auto s =
        std::find_if(sequences.begin(), sequences.end(), [k](const sequence& q) { return q.pc == k.scan; });
    return s == sequences.end() ? std::string() : std::string(s->bytes);
}

std::string key_bytes(const key_record& r) {
    const std::optional<pc_key> k = pc_key_of(r);
    if (!k) return {};
    const std::string one = terminal_bytes(*k);
    std::string all;
    for (int n = std::max<int>(r.repeat, 1); n > 0; --n) all += one;
    return all;
}

namespace {

// The console's button bits (left, right, middle) and the terminal's
// button numbers for them (left 0, middle 1, right 2).
struct button {
    std::uint32_t bit;
    int number;
};
constexpr std::array<button, 3> buttons = {{{1, 0}, {2, 2}, {4, 1}}};
constexpr std::uint32_t moved = 1;
constexpr std::uint32_t wheeled = 4 | 8;

std::string sgr(int code, const mouse_record& r, bool release) {
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(r.x + 1) + ";" + std::to_string(r.y + 1) +
           (release ? "m" : "M");
}

} // namespace

// Releases before presses, so that a record with one button let go and
// another taken ends with the second held; a move names a button held, or
// none (3).
std::string mouse_reports::bytes(const mouse_record& r) {
    if ((r.flags & wheeled) != 0) return {};
    std::string out;
    const std::uint32_t now = r.buttons & 7;
    for (const button& b : buttons)
        if ((held_ & b.bit) != 0 && (now & b.bit) == 0) out += sgr(b.number, r, true);
    for (const button& b : buttons)
        if ((held_ & b.bit) == 0 && (now & b.bit) != 0) out += sgr(b.number, r, false);
    if (out.empty() && (r.flags & moved) != 0) {
        const auto b = std::find_if(buttons.begin(), buttons.end(),
                                    [now](const button& x) { return (now & x.bit) != 0; });
        out = sgr(32 + (b == buttons.end() ? 3 : b->number), r, false);
    }
    held_ = now;
    return out;
}

} // namespace console::windows

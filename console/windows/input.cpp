// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/windows/input.hpp"

#include <algorithm>
#include <array>

#include "console/cp857.hpp"
#include "console/vt/columns.hpp"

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

void key_events(const key_record& r, std::vector<input_event>& out) {
    const std::optional<pc_key> k = pc_key_of(r);
    if (!k) return;
    input_event e;
    e.code = k->code;
    e.scan = k->scan;
    for (int n = std::max<int>(r.repeat, 1); n > 0; --n) out.push_back(e);
}

namespace {

// The console's button bits (left 1, right 2, middle 4) are the driver's.
constexpr std::array<std::uint32_t, 3> buttons = {1, 2, 4};
constexpr std::uint32_t moved = 1;
constexpr std::uint32_t wheeled = 4 | 8;

} // namespace

// Releases before presses, so that a record with one button let go and
// another taken ends with the second held; a move with nothing held ends
// what the driver was told is held (a release it missed).
void mouse_reports::events(const mouse_record& r, shape screen, std::vector<input_event>& out) {
    if ((r.flags & wheeled) != 0) return;
    input_event e;
    e.type = input_event::kind::mouse;
    const mouse_units at = units_of_terminal_cell(r.x + 1, r.y + 1, screen);
    e.col = at.x;
    e.row = at.y;
    const std::uint32_t now = r.buttons & 7;
    const std::size_t before = out.size();
    const auto tell = [&](std::uint16_t buttons_after) {
        told_ = buttons_after;
        e.buttons = told_;
        out.push_back(e);
    };
    for (const std::uint32_t b : buttons)
        if ((held_ & b) != 0 && (now & b) == 0) tell(static_cast<std::uint16_t>(told_ & ~b));
    for (const std::uint32_t b : buttons)
        if ((held_ & b) == 0 && (now & b) != 0) tell(static_cast<std::uint16_t>(told_ | b));
    if (out.size() == before && (r.flags & moved) != 0) tell(now == 0 ? 0 : told_);
    held_ = now;
}

} // namespace console::windows

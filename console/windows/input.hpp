// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows console's input records as the PC's keyboard and the mouse
// driver's reports: the few fields of a key or mouse record that matter, as
// plain values, so that the mapping builds and is tested anywhere. What
// comes out are the session's input events, the keys as the PC's codes and
// the mouse in the driver's units: the console needs no decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/decoder.hpp"
#include "console/screen.hpp"

namespace console::windows {

// The console's flags of a key record's control state.
namespace control {
inline constexpr std::uint32_t right_alt = 0x0001;
inline constexpr std::uint32_t left_alt = 0x0002;
inline constexpr std::uint32_t right_ctrl = 0x0004;
inline constexpr std::uint32_t left_ctrl = 0x0008;
inline constexpr std::uint32_t shift = 0x0010;
inline constexpr std::uint32_t num_lock = 0x0020;
inline constexpr std::uint32_t enhanced = 0x0100;
} // namespace control

// KEY_EVENT_RECORD: the key went down or up, how many times (auto-repeat),
// its virtual-key code, its scan code (set 1, as the PC's keyboard sends
// it), the UTF-16 unit it types in the user's layout (0: none) and the
// state of the modifier keys.
struct key_record {
    bool down = true;
    std::uint16_t repeat = 1;
    std::uint16_t vk = 0;
    std::uint16_t scan = 0;
    char16_t ch = 0;
    std::uint32_t control = 0;
};

// What getch gives for one key: `code`, and when it is 0, `scan` next.
struct pc_key {
    std::uint8_t code = 0;
    std::uint8_t scan = 0;
    friend bool operator==(pc_key, pc_key) = default;
};

// The PC's key for a record: a character the layout typed (AltGr's and the
// Turkish letters included) as its CP857 code, a key without one (the
// arrows, the editing keys, the function keys, the keypad with Num Lock
// off) as 0 and the PC's scan code. Releases, modifiers alone and keys the
// PC has no code for give nothing; a release of Alt that carries a
// character is the character typed on the keypad with Alt held.
std::optional<pc_key> pc_key_of(const key_record& r);

// All a record gives, as key events: the key once a repeat.
void key_events(const key_record& r, std::vector<input_event>& out);

// MOUSE_EVENT_RECORD: the cell under the pointer (0-based, in the screen
// buffer), the buttons held (bit 0 left, bit 1 right, bit 2 middle, as the
// console counts them) and the event's flags (1 moved, 2 double click,
// 4 wheel, 8 horizontal wheel).
struct mouse_record {
    int x = 0;
    int y = 0;
    std::uint32_t buttons = 0;
    std::uint32_t flags = 0;
};

// The console gives the buttons held; the driver is told each release,
// press and move, as a terminal reports them, with the buttons held after
// it. As from a terminal, only a press holds a button: after the picture
// was hidden (let_go) a button still down counts as up until it is pressed
// again.
class mouse_reports {
public:
    // What changed, at the cell under the pointer, in the driver's units
    // for a screen of `screen` cells (the buffer's columns as a terminal's:
    // two a cell in the 40-column mode).
    void events(const mouse_record& r, shape screen, std::vector<input_event>& out);
    void let_go() { told_ = 0; }

private:
    std::uint32_t held_ = 0; // as the console last gave them
    std::uint16_t told_ = 0; // as the driver was told
};

} // namespace console::windows

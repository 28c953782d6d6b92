// SPDX-License-Identifier: GPL-2.0-or-later
// The codes getch may give, as the tests and the fuzzer check them: a key of
// one code (1 to 255; 255 is the unknown key, the blank of code 255 that
// Alt and 2, 5, 5 on the keypad gives), or a 0 and then one of the second
// codes of the PC's two-code keys that a terminal can send.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace testkit {

// Ctrl-2 (3), Shift-Tab (15), F1 to F10 (59 to 68), Home, Up, PgUp, Left,
// the keypad's 5, Right, End, Down, PgDn, Ins, Del (71 to 83), F11, F12.
inline constexpr auto second_codes = std::to_array<std::uint8_t>(
    {3, 15, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 71, 72, 73, 75, 76, 77, 79, 80, 81, 82, 83, 133, 134});

constexpr bool is_second_code(int code) {
    return std::find(second_codes.begin(), second_codes.end(), code) != second_codes.end();
}

// A key as the decoder hands it on: `code` is the first getch's, `second`
// the next one's after a 0, and 0 otherwise.
constexpr bool valid_key(std::uint8_t code, std::uint8_t second) {
    return code != 0 ? second == 0 : is_second_code(second);
}

} // namespace testkit

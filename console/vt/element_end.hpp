// SPDX-License-Identifier: GPL-2.0-or-later
// Where a write to the terminal that stopped part way may be cut off: the
// end of the element (a character, a control sequence, a control string)
// the cut fell in. What is written after a cut frame (the way-out bytes)
// then starts where the terminal expects something new, never inside an
// escape sequence or a UTF-8 character. Pure, so a signal handler may use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

// The first offset at or after `at` where a new element may start in
// `bytes`, read from its start; the size when the last element is unfinished.
constexpr std::size_t element_end(std::string_view bytes, std::size_t at) {
    enum class in : std::uint8_t { ground, escape, sequence, string, string_escape, utf8 };
    in state = in::ground;
    int more = 0; // UTF-8 continuation bytes still to come
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i >= at && state == in::ground) return i;
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        switch (state) {
        case in::ground:
            if (b == 0x1B) state = in::escape;
            else if (b >= 0xC2 && b <= 0xF4) {
                more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
                state = in::utf8;
            }
            break;
        case in::escape:
            // CSI; the strings DCS, OSC, SOS, PM and APC; intermediates; else a final byte.
            if (b == '[') state = in::sequence;
            else if (b == 'P' || b == ']' || b == 'X' || b == '^' || b == '_') state = in::string;
            else if (b < 0x20 || b > 0x2F) state = in::ground;
            break;
        case in::sequence:
            if (b >= 0x40 && b <= 0x7E) state = in::ground;
            break;
        case in::string:
            if (b == 0x07) state = in::ground;
            else if (b == 0x1B) state = in::string_escape;
            break;
        case in::string_escape: state = b == '\\' ? in::ground : in::string; break;
        case in::utf8:
            if (--more == 0) state = in::ground;
            break;
        }
    }
    return bytes.size();
}

} // namespace console

// SPDX-License-Identifier: GPL-2.0-or-later
// The bytes a terminal is sent for each code-page-857 cell, in the
// character set of the user's locale. UTF-8 has every glyph. Another set
// gets what it has of them through the C library's converter, and for the
// rest the nearest stand-in: the box lines from the DEC special graphics
// set (double lines as single), the blocks as blanks in the cell's
// foreground colour, and everything else from a fixed ASCII table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/cp857.hpp"

namespace console {

struct glyph_bytes {
    std::array<char, 4> bytes{};
    // 0: no glyph; the cell is drawn as a blank in its foreground colour.
    std::uint8_t size = 0;
    // A character of the DEC special graphics set: sent while G0 holds it
    // (ESC ( 0), which ESC ( B ends.
    bool line_drawing = false;
    // The terminals differ on its width: what follows is placed absolutely.
    bool uncertain = false;
    constexpr std::string_view view() const { return {bytes.data(), size}; }
};

using glyph_table = std::array<glyph_bytes, 256>;

// Every glyph as UTF-8.
inline constexpr glyph_table utf8_glyphs = [] {
    glyph_table t{};
    for (std::size_t b = 0; b < 256; ++b) {
        const cp857::utf8_text u = cp857::to_utf8(cp857::glyph(static_cast<std::uint8_t>(b)));
        for (std::size_t k = 0; k < u.size; ++k) t[b].bytes[k] = u.bytes[k];
        t[b].size = static_cast<std::uint8_t>(u.size);
        t[b].uncertain = cp857::uncertain_width(static_cast<std::uint8_t>(b));
    }
    return t;
}();

// The stand-in from the ASCII table for each byte (itself for ASCII).
char ascii_stand_in(std::uint8_t b);
// The DEC special graphics character for a box line or shade, or 0.
char line_drawing_stand_in(std::uint8_t b);
// Whether the byte is a block, drawn as a blank where the set lacks it.
constexpr bool block(std::uint8_t b) { return b == 0xDB || b == 0xDC || b == 0xDF; }

// The table for the character set named `codeset` (nl_langinfo's name:
// "UTF-8", "ISO-8859-9", "ANSI_X3.4-1968", "IBM857"); a set the converter
// does not know gets the stand-ins alone.
glyph_table glyphs_for(std::string_view codeset);

// The keys of a one-byte set, the table turned round: for each byte from
// 80h that the set shows as a glyph of code page 857, that glyph's code (0
// where there is none). None for UTF-8, and none for a set without letters
// beyond ASCII (the C locale), whose terminal sends UTF-8 if anything.
std::optional<std::array<std::uint8_t, 128>> keys_of(const glyph_table& t);

// A UTF-8 text in the set of `t`, for plain output (no line drawing): each
// character as its code-page-857 glyph or stand-in; '?' for one the code
// page lacks.
std::string in_charset(std::string_view utf8, const glyph_table& t);

} // namespace console

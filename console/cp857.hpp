// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 857: the PC's Turkish character set, one byte per screen cell.
//
// `unicode` is the code page itself (what each byte means); `glyph` is what a
// terminal is sent to show the PC's picture of that byte, the control range
// included (1 is the white face, 3 the heart, ...). Texts are written in the
// source as UTF-8 and turned into CP857 bytes at compile time by `_cp`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cp857 {

using bytes = std::span<const std::uint8_t>;

// What every byte means. 0 to 31 and 127 are the glyphs the PC draws for
// them. IBM left 0xD5, 0xE7 and 0xF2 undefined; they get a visible glyph of
// our own: the euro sign at 0xD5 (where IBM's later euro edition of this page
// put it) and an empty box at 0xE7 and 0xF2.
// Sixteen bytes under each heading, as the code page is printed.
// clang-format off
inline constexpr std::array<char32_t, 256> unicode = {
    // 0x00
    U'\u0000', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    // 0x10
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    // 0x20
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    // 0x80
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u0131', U'\u00C4', U'\u00C5',
    // 0x90
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u0130', U'\u00D6', U'\u00DC', U'\u00F8', U'\u00A3', U'\u00D8', U'\u015E', U'\u015F',
    // 0xA0
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u011E', U'\u011F',
    U'\u00BF', U'\u00AE', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u00C1', U'\u00C2', U'\u00C0',
    U'\u00A9', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u00A2', U'\u00A5', U'\u2510',
    // 0xC0
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u00E3', U'\u00C3',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u00A4',
    // 0xD0
    U'\u00BA', U'\u00AA', U'\u00CA', U'\u00CB', U'\u00C8', U'\u20AC', U'\u00CD', U'\u00CE',
    U'\u00CF', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u00A6', U'\u00CC', U'\u2580',
    // 0xE0
    U'\u00D3', U'\u00DF', U'\u00D4', U'\u00D2', U'\u00F5', U'\u00D5', U'\u00B5', U'\u25AF',
    U'\u00D7', U'\u00DA', U'\u00DB', U'\u00D9', U'\u00EC', U'\u00FF', U'\u00AF', U'\u00B4',
    // 0xF0
    U'\u00AD', U'\u00B1', U'\u25AF', U'\u00BE', U'\u00B6', U'\u00A7', U'\u00F7', U'\u00B8',
    U'\u00B0', U'\u00A8', U'\u00B7', U'\u00B9', U'\u00B3', U'\u00B2', U'\u25A0', U'\u00A0',
};
// clang-format on

// The three positions IBM left undefined.
inline constexpr std::array<std::uint8_t, 3> undefined_positions = {0xD5, 0xE7, 0xF2};

// What the terminal is sent for a cell holding `b`. Same as `unicode` except
// where a terminal would not draw one visible cell: 0 shows blank, the soft
// hyphen shows as a hyphen (the PC draws one), the no-break space as a blank.
constexpr char32_t glyph(std::uint8_t b) {
    switch (b) {
    case 0x00: return U' ';
    case 0xF0: return U'-';
    case 0xFF: return U' ';
    default: return unicode[b];
    }
}

// The control-range glyphs (faces, suits, arrows, notes) have ambiguous or
// emoji width in many terminals: whatever follows one must be placed
// absolutely, not trusted to the terminal's advance.
constexpr bool uncertain_width(std::uint8_t b) { return b >= 1 && b <= 31; }

// The byte a code point stands for, or -1 if CP857 lacks it. ASCII (controls
// included) maps to itself; the control-range glyphs are not looked up, so a
// '☺' in a text is refused rather than silently becoming byte 1.
constexpr int from_unicode(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    for (int b = 0x80; b < 0x100; ++b)
        if (unicode[static_cast<std::size_t>(b)] == c) return b;
    return -1;
}

// The one UTF-8 decoder, a byte at a time, for the terminal's input and for
// texts and tables read whole. Only well-formed UTF-8 passes: the lead byte
// says how many continuation bytes follow and the range the first of them
// must fall in, which shuts out overlong forms, surrogates and code points
// past U+10FFFF.
class utf8_decoder {
public:
    enum class result : std::uint8_t {
        more,    // the byte was taken; the character goes on
        done,    // the byte ended a character: code_point()
        invalid, // the byte can start nothing (a stray continuation, C0, C1, F5 to FF): taken, dropped
        broken,  // the byte cannot go on the character begun: that is dropped, the byte not taken
    };

    constexpr result feed(std::uint8_t byte) {
        if (need_ == 0) return start(byte);
        if (byte < low_ || byte > high_) {
            need_ = 0;
            return result::broken;
        }
        cp_ = (cp_ << 6) | (byte & 0x3Fu);
        low_ = 0x80;
        high_ = 0xBF;
        return --need_ > 0 ? result::more : result::done;
    }
    constexpr bool pending() const { return need_ > 0; }
    constexpr char32_t code_point() const { return cp_; }
    constexpr void reset() { need_ = 0; }

private:
    struct lead {
        std::uint8_t first, last, more, low, high;
    };
    static constexpr std::array<lead, 8> leads = {{
        {0xC2, 0xDF, 1, 0x80, 0xBF},
        {0xE0, 0xE0, 2, 0xA0, 0xBF},
        {0xE1, 0xEC, 2, 0x80, 0xBF},
        {0xED, 0xED, 2, 0x80, 0x9F},
        {0xEE, 0xEF, 2, 0x80, 0xBF},
        {0xF0, 0xF0, 3, 0x90, 0xBF},
        {0xF1, 0xF3, 3, 0x80, 0xBF},
        {0xF4, 0xF4, 3, 0x80, 0x8F},
    }};

    constexpr result start(std::uint8_t byte) {
        if (byte < 0x80) {
            cp_ = byte;
            return result::done;
        }
        for (const lead& l : leads) {
            if (byte < l.first || byte > l.last) continue;
            need_ = l.more;
            cp_ = byte & (0x7Fu >> (l.more + 1));
            low_ = l.low;
            high_ = l.high;
            return result::more;
        }
        return result::invalid;
    }

    int need_ = 0; // continuation bytes still to come
    char32_t cp_ = 0;
    std::uint8_t low_ = 0x80; // the range the next continuation byte must fall in
    std::uint8_t high_ = 0xBF;
};

// Decodes one UTF-8 character from `s` at `i`; returns the code point and
// advances `i`, or returns 0xFFFFFFFF for a malformed one (`i` unmoved).
constexpr char32_t next_utf8(const char* s, std::size_t n, std::size_t& i) {
    utf8_decoder d;
    for (std::size_t k = i; k < n; ++k) {
        const utf8_decoder::result r = d.feed(static_cast<std::uint8_t>(s[k]));
        if (r == utf8_decoder::result::done) {
            i = k + 1;
            return d.code_point();
        }
        if (r != utf8_decoder::result::more) break;
    }
    return 0xFFFFFFFF;
}

// A code point as UTF-8: what a terminal is sent for a glyph.
struct utf8_text {
    std::array<char, 4> bytes{};
    std::size_t size = 0;
    constexpr std::string_view view() const { return {bytes.data(), size}; }
};

constexpr utf8_text to_utf8(char32_t c) {
    utf8_text u;
    const auto put = [&u](char32_t v) { u.bytes[u.size++] = static_cast<char>(v); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | (c >> 18));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
    return u;
}

inline void append_utf8(std::string& out, char32_t c) { out += to_utf8(c).view(); }

// A UTF-8 string literal as a template argument.
template <std::size_t N> struct utf8_literal {
    char s[N]{};
    constexpr utf8_literal(const char (&v)[N]) {
        for (std::size_t k = 0; k < N; ++k) s[k] = v[k];
    }
    static constexpr std::size_t length = N - 1; // without the terminating NUL
};

template <std::size_t N> constexpr std::size_t count_code_points(const utf8_literal<N>& lit) {
    std::size_t i = 0, n = 0;
    while (i < lit.length) {
        if (next_utf8(lit.s, lit.length, i) == 0xFFFFFFFF) throw "malformed UTF-8 in a text";
        ++n;
    }
    return n;
}

template <utf8_literal L> struct encoded {
    static constexpr std::size_t size = count_code_points(L);
    static constexpr std::array<std::uint8_t, size + 1> data = [] {
        std::array<std::uint8_t, size + 1> out{};
        std::size_t i = 0;
        for (std::size_t k = 0; k < size; ++k) {
            const int b = from_unicode(next_utf8(L.s, L.length, i));
            if (b < 0) throw "a text holds a character that code page 857 lacks";
            out[k] = static_cast<std::uint8_t>(b);
        }
        return out;
    }();
};

namespace literals {
// "Çıkış"_cp: the text's CP857 bytes, in static storage, checked at compile time.
template <utf8_literal L> constexpr bytes operator""_cp() {
    return bytes(encoded<L>::data.data(), encoded<L>::size);
}
} // namespace literals

} // namespace cp857

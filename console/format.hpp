// SPDX-License-Identifier: GPL-2.0-or-later
// cprintf/printf formats: a CP857 text with "%c", "%d" and "%%", checked at
// compile time against the arguments that come with it; and the "%s" of the
// words said outside the screen.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "console/cp857.hpp"

namespace console {

consteval std::size_t count_directives(cp857::bytes text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 == text.size()) throw "a format ends in a lone %";
        const auto d = text[++i];
        if (d == 'c' || d == 'd') ++n;
        else if (d != '%') throw "a format takes only %c, %d and %%";
    }
    return n;
}

template <class... Args> struct format {
    cp857::bytes text;
    consteval format(cp857::bytes t) : text(t) {
        if (count_directives(t) != sizeof...(Args)) throw "a format needs one argument per %c or %d";
    }
};

template <class T>
concept format_argument = std::integral<T> && !std::same_as<T, bool>;

// Expands `text` with `args` and hands every resulting byte to `out`.
// %c writes its value as one byte (converted as C converts to unsigned char),
// %d writes a decimal number with a minus sign when negative.
template <class Out> void expand(cp857::bytes text, std::span<const long> args, Out&& out) {
    std::size_t a = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t b = text[i];
        if (b != '%' || i + 1 >= text.size()) {
            out(b);
            continue;
        }
        const std::uint8_t d = text[++i];
        if (d == '%' || a >= args.size()) {
            out(d == '%' ? std::uint8_t{'%'} : d);
            continue;
        }
        const long v = args[a++];
        if (d == 'c') {
            out(static_cast<std::uint8_t>(v & 0xFF));
            continue;
        }
        char digits[24];
        int n = 0;
        unsigned long m = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        do {
            digits[n++] = static_cast<char>('0' + m % 10);
            m /= 10;
        } while (m != 0);
        if (v < 0) out(std::uint8_t{'-'});
        while (n > 0) out(static_cast<std::uint8_t>(digits[--n]));
    }
}

// A text with its "%s" replaced by `value` (the message catalogue's texts,
// the terminal's notice among them, name one value each).
inline std::string filled(std::string_view text, std::string_view value) {
    std::string s(text);
    if (const std::size_t at = s.find("%s"); at != std::string::npos) s.replace(at, 2, value);
    return s;
}

} // namespace console

// SPDX-License-Identifier: GPL-2.0-or-later
// The code-point table of a PSF font: per glyph a list ended by a mark, with
// sequences (a base and its combining marks) after a second mark.
#include "tools/fontgen/psf.hpp"

#include "console/cp857.hpp"

namespace psf {

namespace {

// Version 1: UCS-2, little-endian; 0xFFFE starts the sequences, 0xFFFF ends the glyph.
std::vector<std::vector<char32_t>> ucs2_table(std::span<const std::uint8_t> t, int count) {
    std::vector<std::vector<char32_t>> out(1);
    bool in_sequences = false;
    for (std::size_t i = 0; i + 1 < t.size() && static_cast<int>(out.size()) <= count; i += 2) {
        const char32_t v = t[i] | (t[i + 1] << 8U);
        if (v == 0xFFFF) {
            out.emplace_back();
            in_sequences = false;
        } else if (v == 0xFFFE) {
            in_sequences = true;
        } else if (!in_sequences) {
            out.back().push_back(v);
        }
    }
    out.pop_back(); // the list after the last end mark is not a glyph's
    return out;
}

// Version 2: UTF-8; 0xFE starts the sequences, 0xFF ends the glyph.
std::vector<std::vector<char32_t>> utf8_table(std::span<const std::uint8_t> t, int count) {
    std::vector<std::vector<char32_t>> out(1);
    bool in_sequences = false;
    std::size_t i = 0;
    while (i < t.size() && static_cast<int>(out.size()) <= count) {
        if (t[i] == 0xFF || t[i] == 0xFE) {
            if (t[i] == 0xFF) out.emplace_back();
            in_sequences = t[i++] == 0xFE;
            continue;
        }
        const char32_t c = cp857::next_utf8(reinterpret_cast<const char*>(t.data()), t.size(), i);
        if (c == 0xFFFFFFFF) ++i; // a malformed byte is skipped
        else if (!in_sequences) out.back().push_back(c);
    }
    out.pop_back();
    return out;
}

} // namespace

std::vector<std::vector<char32_t>> code_points(const font& f) {
    return f.utf8_table ? utf8_table(f.table, f.count) : ucs2_table(f.table, f.count);
}

} // namespace psf

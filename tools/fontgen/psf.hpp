// SPDX-License-Identifier: GPL-2.0-or-later
// The PC screen fonts of the Linux console (PSF, versions 1 and 2): a header,
// the glyph bitmaps one after another (each row whole bytes, leftmost pixel
// in the top bit), and an optional table of the code points each glyph shows.
// Read from bytes only; every length is checked against what is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace psf {

struct font {
    int width = 8;
    int height = 16;
    int count = 256;                      // glyphs
    int row_bytes = 1;                    // bytes per row of a glyph
    std::span<const std::uint8_t> glyphs; // count * height * row_bytes
    std::span<const std::uint8_t> table;  // the code points, or empty
    bool utf8_table = false;              // version 2 keeps UTF-8, version 1 UCS-2
    int glyph_bytes() const { return height * row_bytes; }
    std::span<const std::uint8_t> glyph(int i) const {
        return glyphs.subspan(static_cast<std::size_t>(i * glyph_bytes()),
                              static_cast<std::size_t>(glyph_bytes()));
    }
};

namespace detail {
inline std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8U) | (b[at + 2] << 16U) | (static_cast<std::uint32_t>(b[at + 3]) << 24U);
}

inline std::optional<font> version1(std::span<const std::uint8_t> b) {
    if (b.size() < 4) return std::nullopt;
    font f;
    f.height = b[3];
    f.count = (b[2] & 1) != 0 ? 512 : 256;
    const auto size = static_cast<std::size_t>(f.count * f.height);
    if (f.height == 0 || b.size() < 4 + size) return std::nullopt;
    f.glyphs = b.subspan(4, size);
    if ((b[2] & 6) != 0) f.table = b.subspan(4 + size);
    return f;
}

inline std::optional<font> version2(std::span<const std::uint8_t> b) {
    if (b.size() < 32) return std::nullopt;
    const std::uint32_t header = le32(b, 8), flags = le32(b, 12), count = le32(b, 16);
    const std::uint32_t per_glyph = le32(b, 20), height = le32(b, 24), width = le32(b, 28);
    if (width == 0 || width > 64 || height == 0 || height > 64 || count == 0 || count > 4096)
        return std::nullopt;
    font f;
    f.width = static_cast<int>(width);
    f.height = static_cast<int>(height);
    f.count = static_cast<int>(count);
    f.row_bytes = static_cast<int>((width + 7) / 8);
    const std::size_t size = std::size_t{count} * per_glyph;
    if (per_glyph != static_cast<std::uint32_t>(f.glyph_bytes()) || header > b.size() ||
        b.size() - header < size)
        return std::nullopt;
    f.glyphs = b.subspan(header, size);
    if ((flags & 1) != 0) f.table = b.subspan(header + size);
    f.utf8_table = true;
    return f;
}
} // namespace detail

// The font in `bytes` (an uncompressed PSF file), or nothing when it is not
// one or is cut short. The font refers into `bytes`.
inline std::optional<font> parse(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0x36 && bytes[1] == 0x04) return detail::version1(bytes);
    if (bytes.size() >= 4 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A && bytes[3] == 0x86)
        return detail::version2(bytes);
    return std::nullopt;
}

// The single code points the table gives each glyph, in glyph order (the
// sequences of combining characters are left out). A table cut short ends
// the list early.
std::vector<std::vector<char32_t>> code_points(const font& f);

} // namespace psf

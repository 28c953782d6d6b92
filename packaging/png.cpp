// SPDX-License-Identifier: GPL-2.0-or-later
#include "png.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <string_view>

namespace png {

namespace {

constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < t.size(); ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1U) : c >> 1U;
        t[n] = c;
    }
    return t;
}();

using bytes = std::vector<std::uint8_t>;

void put32(bytes& out, std::uint32_t v) {
    for (const unsigned shift : {24U, 16U, 8U, 0U}) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(bytes& out, std::string_view type, std::span<const std::uint8_t> data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32({out.data() + start, out.size() - start}));
}

// A zlib stream of stored deflate blocks, each at most 65535 bytes: a block
// header byte (the last one marks the end), the length and its complement
// in little-endian order, then the bytes as they are.
bytes zlib_stored(std::span<const std::uint8_t> raw) {
    bytes out = {0x78, 0x01}; // deflate with a 32 KiB window, no dictionary, fastest
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        out.push_back(last ? 1 : 0);
        for (const std::size_t v : {n, n ^ 0xFFFFU}) {
            out.push_back(static_cast<std::uint8_t>(v & 0xFFU));
            out.push_back(static_cast<std::uint8_t>((v >> 8U) & 0xFFU));
        }
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    put32(out, adler32(raw));
    return out;
}

// The picture's colours in the order they first appear, or empty when there
// are more than a palette holds or one of them is not opaque.
std::vector<std::uint32_t> palette_of(const image& p) {
    std::vector<std::uint32_t> colours;
    for (const std::uint32_t c : p.pixels) {
        if ((c >> 24U) != 0xFFU) return {};
        if (std::find(colours.begin(), colours.end(), c) != colours.end()) continue;
        if (colours.size() == 256) return {};
        colours.push_back(c);
    }
    return colours;
}

// The scan lines, each after filter type 0 (none).
bytes scan_lines(const image& p, const std::vector<std::uint32_t>& palette) {
    bytes raw;
    for (int y = 0; y < p.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t c = p.pixels[static_cast<std::size_t>(y * p.width + x)];
            if (!palette.empty()) {
                const auto i = std::find(palette.begin(), palette.end(), c) - palette.begin();
                raw.push_back(static_cast<std::uint8_t>(i));
                continue;
            }
            for (const unsigned shift : {0U, 8U, 16U, 24U})
                raw.push_back(static_cast<std::uint8_t>(c >> shift));
        }
    }
    return raw;
}

} // namespace

std::uint32_t crc32(std::span<const std::uint8_t> data) {
    std::uint32_t c = 0xFFFFFFFFU;
    for (const std::uint8_t b : data) c = crc_table[(c ^ b) & 0xFFU] ^ (c >> 8U);
    return c ^ 0xFFFFFFFFU;
}

std::uint32_t adler32(std::span<const std::uint8_t> data) {
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t v : data) {
        a = (a + v) % 65521U;
        b = (b + a) % 65521U;
    }
    return b << 16U | a;
}

std::vector<std::uint8_t> encode(const image& p) {
    assert(p.width > 0 && p.height > 0 && p.pixels.size() == std::size_t(p.width) * std::size_t(p.height));
    const std::vector<std::uint32_t> palette = palette_of(p);
    bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bytes header;
    put32(header, static_cast<std::uint32_t>(p.width));
    put32(header, static_cast<std::uint32_t>(p.height));
    // 8 bits a sample; colour type 3 (palette) or 6 (RGBA); deflate, the
    // adaptive filters, no interlace.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(palette.empty() ? 6 : 3), 0, 0, 0});
    chunk(out, "IHDR", header);
    if (!palette.empty()) {
        bytes entries;
        for (const std::uint32_t c : palette)
            for (const unsigned shift : {0U, 8U, 16U})
                entries.push_back(static_cast<std::uint8_t>(c >> shift));
        chunk(out, "PLTE", entries);
    }
    chunk(out, "IDAT", zlib_stored(scan_lines(p, palette)));
    chunk(out, "IEND", {});
    return out;
}

} // namespace png

// SPDX-License-Identifier: GPL-2.0-or-later
// The PNG writer, read back by a reader of its own here: the checksums on
// published values, every chunk's CRC, the header, the palette or the RGBA
// samples, and the stored blocks of a picture larger than one block holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "packaging/png.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

std::uint32_t be32(const bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24U | std::uint32_t{b[at + 1]} << 16U | std::uint32_t{b[at + 2]} << 8U |
           b[at + 3];
}
bytes of(std::string_view s) { return {s.begin(), s.end()}; }
constexpr std::uint32_t rgb(unsigned r, unsigned g, unsigned b, unsigned a = 0xFF) {
    return r | g << 8U | b << 16U | a << 24U;
}

struct chunk {
    std::string type;
    bytes data;
};

// The chunks after the signature, each CRC checked.
std::vector<chunk> chunks(const bytes& file) {
    const bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(bytes(file.begin(), file.begin() + 8), signature);
    std::vector<chunk> out;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t n = be32(file, at);
        const bytes typed(file.begin() + std::ptrdiff_t(at + 4), file.begin() + std::ptrdiff_t(at + 8 + n));
        EXPECT_EQ(be32(file, at + 8 + n), png::crc32(typed)) << "chunk at " << at;
        out.push_back({std::string(typed.begin(), typed.begin() + 4), bytes(typed.begin() + 4, typed.end())});
        at += 12 + n;
    }
    return out;
}

// The stored deflate blocks of a zlib stream put together again; `blocks`
// gets each block's length.
bytes unstore(const bytes& z, std::vector<std::size_t>& blocks) {
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0) << "the zlib header's check bits";
    bytes raw;
    std::size_t at = 2;
    for (bool last = false; !last;) {
        last = (z.at(at) & 1U) != 0;
        EXPECT_EQ(z[at] & 6U, 0U) << "block type 0, stored";
        const std::size_t n = z[at + 1] | std::size_t{z[at + 2]} << 8U;
        const std::size_t complement = z[at + 3] | std::size_t{z[at + 4]} << 8U;
        EXPECT_EQ(n ^ complement, 0xFFFFU);
        raw.insert(raw.end(), z.begin() + std::ptrdiff_t(at + 5), z.begin() + std::ptrdiff_t(at + 5 + n));
        blocks.push_back(n);
        at += 5 + n;
    }
    EXPECT_EQ(be32(z, at), png::adler32(raw));
    EXPECT_EQ(at + 4, z.size());
    return raw;
}

TEST(Png, ChecksumsGivePublishedValues) {
    EXPECT_EQ(png::crc32(of("IEND")), 0xAE426082U); // every PNG's last four bytes
    EXPECT_EQ(png::crc32(of("123456789")), 0xCBF43926U);
    EXPECT_EQ(png::adler32(of("Wikipedia")), 0x11E60398U);
    EXPECT_EQ(png::adler32({}), 1U);
}

TEST(Png, FewOpaqueColoursTakeAPaletteInOrderOfFirstUse) {
    const std::uint32_t red = rgb(0xAA, 0, 0), blue = rgb(0, 0, 0xAA), white = rgb(0xFF, 0xFF, 0xFF);
    const bytes file = png::encode({3, 2, {red, blue, red, white, white, blue}});
    const std::vector<chunk> c = chunks(file);
    ASSERT_EQ(c.size(), 4U);
    EXPECT_EQ(c[0].type, "IHDR");
    EXPECT_EQ(c[0].data, (bytes{0, 0, 0, 3, 0, 0, 0, 2, 8, 3, 0, 0, 0}));
    EXPECT_EQ(c[1].type, "PLTE");
    EXPECT_EQ(c[1].data, (bytes{0xAA, 0, 0, 0, 0, 0xAA, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(c[2].type, "IDAT");
    std::vector<std::size_t> blocks;
    EXPECT_EQ(unstore(c[2].data, blocks), (bytes{0, 0, 1, 0, 0, 2, 2, 1}));
    EXPECT_EQ(c[3].type, "IEND");
    EXPECT_TRUE(c[3].data.empty());
}

TEST(Png, ATransparentPixelTakesRgba) {
    const bytes file = png::encode({2, 1, {rgb(1, 2, 3), rgb(4, 5, 6, 0x80)}});
    const std::vector<chunk> c = chunks(file);
    ASSERT_EQ(c.size(), 3U);
    EXPECT_EQ(c[0].data[9], 6) << "colour type RGBA";
    std::vector<std::size_t> blocks;
    EXPECT_EQ(unstore(c[1].data, blocks), (bytes{0, 1, 2, 3, 0xFF, 4, 5, 6, 0x80}));
}

// 300 colours, more than a palette holds, in 200 by 200 pixels: 160,200
// bytes of scan lines, in two full blocks and the rest.
TEST(Png, ALargePictureTakesSeveralStoredBlocks) {
    png::image p{200, 200, {}};
    for (int i = 0; i < 200 * 200; ++i)
        p.pixels.push_back(rgb(unsigned(i % 300) & 0xFFU, unsigned(i % 300) >> 8U, 7));
    const std::vector<chunk> c = chunks(png::encode(p));
    ASSERT_EQ(c.size(), 3U);
    EXPECT_EQ(c[0].data[9], 6);
    std::vector<std::size_t> blocks;
    const bytes raw = unstore(c[1].data, blocks);
    EXPECT_EQ(blocks, (std::vector<std::size_t>{65535, 65535, 160200 - 2 * 65535}));
    ASSERT_EQ(raw.size(), 160200U);
    // Each line is its filter type (0, none) and 800 bytes; pixels 299 and
    // 300 stand at columns 99 and 100 of the second line.
    for (std::size_t line = 0; line < 200; ++line) EXPECT_EQ(raw[line * 801], 0) << "line " << line;
    const auto second = raw.begin() + 801 + 1 + 4 * 99;
    EXPECT_EQ(bytes(second, second + 8), (bytes{43, 1, 7, 0xFF, 0, 0, 7, 0xFF}));
}

} // namespace

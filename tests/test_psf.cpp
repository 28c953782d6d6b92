// SPDX-License-Identifier: GPL-2.0-or-later
// The PSF reader on small fonts made here: both versions, their code-point
// tables with sequences, and files cut short at every length.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/fontgen/psf.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

// Version 1, 256 glyphs of height 2 (glyph g is rows g, 255-g) and a table:
// glyph 0 U+0041, glyph 1 U+015E and the sequence U+0053 U+0327, the rest none.
bytes version1() {
    bytes b{0x36, 0x04, 0x02, 2};
    for (int g = 0; g < 256; ++g) {
        b.push_back(static_cast<std::uint8_t>(g));
        b.push_back(static_cast<std::uint8_t>(255 - g));
    }
    const auto ucs2 = [&b](unsigned v) {
        b.push_back(static_cast<std::uint8_t>(v & 0xFF));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    ucs2(0x41), ucs2(0xFFFF);
    ucs2(0x15E), ucs2(0xFFFE), ucs2(0x53), ucs2(0x327), ucs2(0xFFFF);
    for (int g = 2; g < 256; ++g) ucs2(0xFFFF);
    return b;
}

// Version 2: 3 glyphs 10 pixels wide (two bytes a row), height 1, a UTF-8 table.
bytes version2() {
    bytes b{0x72, 0xB5, 0x4A, 0x86};
    const auto le32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    le32(0), le32(32), le32(1), le32(3), le32(2), le32(1), le32(10);
    for (int i = 0; i < 6; ++i) b.push_back(static_cast<std::uint8_t>(0x10 + i));
    for (const std::uint8_t t : {0xC5, 0x9E, 0xFE, 0x53, 0xCC, 0xA7, 0xFF, 0x41, 0x61, 0xFF, 0xFF})
        b.push_back(t);
    return b;
}

TEST(Psf, Version1GlyphsAndTable) {
    const bytes b = version1();
    const auto f = psf::parse(b);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->count, 256);
    EXPECT_EQ(f->height, 2);
    EXPECT_EQ(f->glyph(200)[0], 200);
    EXPECT_EQ(f->glyph(200)[1], 55);
    const auto table = psf::code_points(*f);
    ASSERT_EQ(table.size(), 256U);
    EXPECT_EQ(table[0], std::vector<char32_t>{U'A'});
    EXPECT_EQ(table[1], std::vector<char32_t>{U'\u015E'}); // the sequence after FFFEh is not a single code
    EXPECT_TRUE(table[2].empty());
}

TEST(Psf, Version2WideGlyphsAndUtf8Table) {
    const bytes b = version2();
    const auto f = psf::parse(b);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->width, 10);
    EXPECT_EQ(f->row_bytes, 2);
    EXPECT_EQ(f->glyph(2)[1], 0x15);
    const auto table = psf::code_points(*f);
    ASSERT_EQ(table.size(), 3U);
    EXPECT_EQ(table[0], std::vector<char32_t>{U'\u015E'});
    EXPECT_EQ(table[1], (std::vector<char32_t>{U'A', U'a'}));
    EXPECT_TRUE(table[2].empty());
}

TEST(Psf, FilesCutShortOrOfAnotherKindAreRefused) {
    for (const bytes& whole : {version1(), version2()}) {
        const std::size_t glyphs_end = whole[0] == 0x36 ? 4 + 512 : 32 + 6;
        for (std::size_t n = 0; n < glyphs_end; ++n)
            EXPECT_FALSE(psf::parse(std::span(whole).first(n))) << n << " bytes";
        // A table cut anywhere still reads, as far as it goes.
        for (std::size_t n = glyphs_end; n <= whole.size(); ++n) {
            const auto f = psf::parse(std::span(whole).first(n));
            ASSERT_TRUE(f) << n;
            EXPECT_LE(psf::code_points(*f).size(), static_cast<std::size_t>(f->count));
        }
    }
    EXPECT_FALSE(psf::parse(bytes{'P', 'K', 3, 4, 0, 0}));
    bytes bad = version2();
    bad[20] = 3; // bytes per glyph that do not match the size
    EXPECT_FALSE(psf::parse(bad));
}

} // namespace

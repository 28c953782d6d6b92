// SPDX-License-Identifier: GPL-2.0-or-later
// The CP857 table against the system's own iconv, and the compile-time texts.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "console/cp857.hpp"
#include "console/format.hpp"

using namespace cp857::literals;

namespace {

// What iconv says byte `b` of CP857 is, or 0 when it refuses it.
char32_t iconv_cp857(std::uint8_t b) {
    // The explicit LE form writes no byte order mark, so one converted character is exactly four
    // bytes.
    iconv_t cd = iconv_open("UTF-32LE", "CP857");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    char in[1] = {static_cast<char>(b)};
    unsigned char out[8] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    std::size_t il = 1, ol = sizeof out;
    const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // `ol` counts the bytes still free. One character takes it from 8 to 4, so any other value
    // means that not exactly one came out.
    if (r == static_cast<std::size_t>(-1) || ol != 4) return 0;
    // The lowest byte comes first: Ş arrives as 5E 01 00 00, and 0x5E | 0x01 << 8 gives 0x15E.
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

bool undefined(std::uint8_t b) {
    for (auto u : cp857::undefined_positions)
        if (u == b) return true;
    return false;
}

} // namespace

TEST(Cp857, UpperHalfMatchesIconv) {
    // The helper returns 0 both for a refused byte and for a converter that cannot be opened.
    // Without this probe, a system lacking CP857 would seem to confirm the undefined positions.
    iconv_t probe = iconv_open("UTF-32LE", "CP857");
    ASSERT_NE(probe, reinterpret_cast<iconv_t>(-1)) << "iconv lacks CP857";
    iconv_close(probe);
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int b = 128; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const char32_t oracle = iconv_cp857(byte);
        if (undefined(byte)) {
            EXPECT_EQ(oracle, 0U) << "iconv defines " << b;
            continue;
        }
        EXPECT_EQ(static_cast<std::uint32_t>(cp857::unicode[byte]), static_cast<std::uint32_t>(oracle))
            << "byte " << b;
    }
}

TEST(Cp857, EveryByteShowsAVisibleNonControlGlyph) {
    for (int b = 0; b < 256; ++b) {
        const char32_t g = cp857::glyph(static_cast<std::uint8_t>(b));
        EXPECT_GE(g, U' ') << b;
        // DEL and the C1 controls, which a terminal may obey or hide instead of drawing.
        EXPECT_FALSE(g >= 0x7F && g < 0xA0) << b;
        EXPECT_NE(g, U'\u00AD') << b; // a soft hyphen shows nothing in a terminal
    }
    EXPECT_EQ(cp857::glyph(0), U' ');
    const char32_t pc_faces_and_suits[] = {U'☺', U'☻', U'♥', U'♦', U'♣', U'♠'};
    for (int b = 1; b <= 6; ++b)
        EXPECT_EQ(cp857::glyph(static_cast<std::uint8_t>(b)), pc_faces_and_suits[b - 1]);
    EXPECT_EQ(cp857::glyph(219), U'█');
    // The three undefined positions still show something.
    for (auto u : cp857::undefined_positions) EXPECT_NE(cp857::glyph(u), U' ');
}

TEST(Cp857, TextsAreStoredAsCp857Bytes) {
    // These 17 characters must become 17 bytes, although in UTF-8 the letters outside ASCII take
    // two bytes each and the block and box characters three.
    constexpr auto t = "ÇIKIŞ çğıİöşü █═║"_cp;
    const std::uint8_t expected[] = {0x80, 'I',  'K',  'I',  0x9E, ' ',  0x87, 0xA7, 0x8D,
                                     0x98, 0x94, 0x9F, 0x81, ' ',  0xDB, 0xCD, 0xBA};
    ASSERT_EQ(t.size(), sizeof expected);
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i], expected[i]) << i;
    // 18 characters, not the 20 bytes of the UTF-8 form: each of the two ı counts once.
    static_assert("Oyun Nasıl Oynanır"_cp.size() == 18);
    static_assert("reelmatik@example.com"_cp.size() == 21);
    static_assert("\n"_cp[0] == 10);
}

TEST(Cp857, FormatsCountTheirDirectives) {
    static_assert(console::count_directives("PARA      :%d   TL"_cp) == 1);
    static_assert(console::count_directives("█     %c %c %c %c %c %c     █"_cp) == 6);
    // `%%` prints a percent sign and takes no argument, so it does not count.
    static_assert(console::count_directives("100%%"_cp) == 0);
    std::string out;
    // The values are used in order, one per directive: 65 comes out of %c as 'A', and %% uses none
    // up.
    const long args[] = {-32768, 7, 65};
    console::expand("%d|%d|%c|%%"_cp, args, [&](std::uint8_t b) { out += static_cast<char>(b); });
    EXPECT_EQ(out, "-32768|7|A|%");
    out.clear();
    const long wide[] = {256 + 'B'};
    console::expand("%c"_cp, wide, [&](std::uint8_t b) { out += static_cast<char>(b); });
    EXPECT_EQ(out, "B"); // %c writes the value's low byte, as C does
}

// The one UTF-8 decoder, read whole: well-formed characters pass and advance
// past themselves; a malformed one gives 0xFFFFFFFF and leaves the place.
TEST(Cp857, TextsAreDecodedAsWellFormedUtf8Only) {
    struct row {
        const char* name;
        std::string_view bytes;
        char32_t cp;
        std::size_t used;
    };
    // Above U+10FFFF, so it cannot be mistaken for a decoded character.
    constexpr char32_t bad = 0xFFFFFFFF;
    // Taken at face value, C0 AF and E0 80 AF would both give '/', ED A0 80 would give U+D800, and
    // F4 90 80 80 would give U+110000.
    const row table[] = {
        {"ASCII", "A", U'A', 1},
        {"s cedilla", "\xC5\x9F", U'\u015F', 2},
        {"full block", "\xE2\x96\x88", U'\u2588', 3},
        {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"overlong two bytes", "\xC0\xAF", bad, 0},
        {"overlong three bytes", "\xE0\x80\xAF", bad, 0},
        {"surrogate", "\xED\xA0\x80", bad, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", bad, 0},
        {"cut short", "\xE2\x96", bad, 0},
        {"stray continuation", "\x88", bad, 0},
    };
    for (const row& t : table) {
        std::size_t i = 0;
        EXPECT_EQ(cp857::next_utf8(t.bytes.data(), t.bytes.size(), i), t.cp) << t.name;
        EXPECT_EQ(i, t.used) << t.name;
    }
}

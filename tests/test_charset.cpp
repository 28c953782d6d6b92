// SPDX-License-Identifier: GPL-2.0-or-later
// The bytes for each code-page-857 glyph in the locale's character set:
// a table of cases for each set, and for every byte of every set, that the
// terminal is never sent a byte it would take as a control.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/vt/charset.hpp"
#include "console/vt/render.hpp"

namespace con = console;

namespace {

constexpr std::string_view sets[] = {"UTF-8", "ANSI_X3.4-1968", "ISO-8859-9", "ISO-8859-1", "IBM857"};

std::string hex(std::string_view s) {
    std::string out;
    for (const char c : s) out += std::to_string(static_cast<unsigned char>(c)) + " ";
    return out;
}

} // namespace

TEST(Charset, EachSetsGlyphsAndStandIns) {
    struct row {
        std::string_view set;
        std::uint8_t b;
        std::string_view bytes; // empty: drawn as a blank in the cell's colour
        bool line_drawing;
    };
    const row table[] = {
        {"UTF-8", 0x80, "\xc3\x87", false},     // Ç
        {"UTF-8", 0xDB, "\xe2\x96\x88", false}, // the full block keeps its glyph for a blinking cell
        {"utf8", 0x8D, "\xc4\xb1", false},      // ı, in the other spelling of the name
        {"ANSI_X3.4-1968", 'A', "A", false},    {"ANSI_X3.4-1968", 0x80, "C", false}, // Ç
        {"ANSI_X3.4-1968", 0x8D, "i", false},                                         // ı
        {"ANSI_X3.4-1968", 0x98, "I", false},                                         // İ
        {"ANSI_X3.4-1968", 0x9E, "S", false},                                         // Ş
        {"ANSI_X3.4-1968", 0xA7, "g", false},                                         // ğ
        {"ANSI_X3.4-1968", 0x01, "o", false},                                         // the white face
        {"ANSI_X3.4-1968", 0x02, "@", false},                                         // the black face
        {"ANSI_X3.4-1968", 0x03, "H", false}, // the suits by their initials
        {"ANSI_X3.4-1968", 0x06, "S", false},   {"ANSI_X3.4-1968", 0xCD, "q", true}, // ═ as ─
        {"ANSI_X3.4-1968", 0xBA, "x", true},                                         // ║ as │
        {"ANSI_X3.4-1968", 0xC9, "l", true},                                         // ╔ as ┌
        {"ANSI_X3.4-1968", 0xBC, "j", true},                                         // ╝ as ┘
        {"ANSI_X3.4-1968", 0xCE, "n", true},                                         // ╬ as ┼
        {"ANSI_X3.4-1968", 0xB1, "a", true},                                         // ▒
        {"ANSI_X3.4-1968", 0xDB, "", false},                                         // █
        {"ANSI_X3.4-1968", 0xDC, "", false},                                         // ▄
        {"ANSI_X3.4-1968", 0xFF, " ", false},                                        // the no-break space
        {"ISO-8859-9", 0x80, "\xc7", false},                                         // Ç
        {"ISO-8859-9", 0x8D, "\xfd", false},                                         // ı
        {"ISO-8859-9", 0x98, "\xdd", false},                                         // İ
        {"ISO-8859-9", 0x9E, "\xde", false},                                         // Ş
        {"ISO-8859-9", 0xA6, "\xd0", false},                                         // Ğ
        {"ISO-8859-9", 0xA7, "\xf0", false},                                         // ğ
        {"ISO-8859-9", 0x14, "\xb6", false},                                         // ¶, which the set has
        {"ISO-8859-9", 0xCD, "q", true},        {"ISO-8859-9", 0xDB, "", false},
        {"ISO-8859-1", 0x94, "\xf6", false},                                     // ö
        {"ISO-8859-1", 0x8D, "i", false},                                        // ı, which Latin-1 lacks
        {"ISO-8859-1", 0x9E, "S", false},       {"IBM857", 0x80, "\x80", false}, // the code page itself
        {"IBM857", 0xCD, "\xcd", false},        {"IBM857", 0xDB, "\xdb", false},
        {"IBM857", 0x01, "o", false},      // its controls are controls
        {"IBM857", 0xD5, "E", false},      // the euro, which IBM's page lacks
        {"NO-SUCH-SET", 0x80, "C", false}, // a set the converter does not know: stand-ins
        {"NO-SUCH-SET", 0xCD, "q", true},
    };
    for (const row& t : table) {
        const con::glyph_bytes g = con::glyphs_for(t.set)[t.b];
        EXPECT_EQ(hex(g.view()), hex(t.bytes)) << t.set << " " << int(t.b);
        EXPECT_EQ(g.line_drawing, t.line_drawing) << t.set << " " << int(t.b);
    }
}

// One byte, or none, for every glyph of a set other than UTF-8; never a C0
// control or DEL, and never 0x80 to 0x9F (C1 controls to a terminal)
// outside a PC code page.
TEST(Charset, NoByteATerminalWouldMisread) {
    for (const std::string_view set : sets) {
        const con::glyph_table t = con::glyphs_for(set);
        for (int b = 0; b < 256; ++b) {
            const con::glyph_bytes& g = t[static_cast<std::size_t>(b)];
            if (set == "UTF-8") {
                EXPECT_EQ(g.view(), cp857::to_utf8(cp857::glyph(static_cast<std::uint8_t>(b))).view()) << b;
                continue;
            }
            EXPECT_LE(g.size, 1) << set << " " << b;
            EXPECT_FALSE(g.uncertain) << set << " " << b;
            if (g.size == 0) {
                EXPECT_TRUE(con::block(static_cast<std::uint8_t>(b))) << set << " " << b;
                continue;
            }
            const auto v = static_cast<unsigned char>(g.bytes[0]);
            EXPECT_TRUE(v >= 0x20 && v != 0x7F) << set << " " << b;
            if (set != "IBM857") {
                EXPECT_FALSE(v >= 0x80 && v < 0xA0) << set << " " << b;
            }
            if (g.line_drawing) {
                EXPECT_TRUE(v >= 0x60 && v <= 0x7E) << set << " " << b;
            }
        }
    }
}

// The renderer sends the box lines between ESC ( 0 and ESC ( B, switching
// only where the set changes, and gives the terminal back with ASCII in G0.
TEST(Charset, TheRendererSwitchesToTheLineDrawingSetAndBack) {
    con::renderer r({con::colour_depth::ansi16, {}, con::glyphs_for("ANSI_X3.4-1968")});
    std::vector<con::cell> cells(80 * 25);
    con::frame f;
    f.cells = cells;
    std::string out;
    r.render(f, {80, 25}, out);
    const std::uint8_t row[] = {0xC9, 0xCD, 0xCD, ' ', 0x80, 0x8D, 0xBB};
    for (std::size_t k = 0; k < sizeof row; ++k) cells[80 * 4 + 9 + k].ch = row[k];
    out.clear();
    r.render(f, {80, 25}, out);
    EXPECT_EQ(out, "\x1b[5;10H\x1b[37m\x1b(0lqq \x1b(BCi\x1b(0k");
    std::string back;
    r.restore(back);
    EXPECT_NE(back.find("\x1b(B"), std::string::npos);
    // In UTF-8 G0 is never touched.
    con::renderer u({con::colour_depth::ansi16});
    out.clear();
    u.render(f, {80, 25}, out);
    back.clear();
    u.restore(back);
    EXPECT_EQ((out + back).find("\x1b("), std::string::npos);
}

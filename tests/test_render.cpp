// SPDX-License-Identifier: GPL-2.0-or-later
// The renderer: the bytes it writes for known changes, and, for long runs of
// random frames, what a small model of a terminal shows after reading them.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "console/cp857.hpp"
#include "console/palette.hpp"
#include "console/vt/render.hpp"

namespace con = console;
using con::cell;
using con::colour_depth;

namespace {

// A screen the tests draw on, and the frame that shows it.
struct picture {
    int cols = 80;
    int rows = 25;
    std::vector<cell> cells = std::vector<cell>(static_cast<std::size_t>(cols * rows));
    con::frame f{};

    picture(int c = 80, int r = 25) : cols(c), rows(r), cells(static_cast<std::size_t>(c * r)) {}
    cell& at(int x, int y) { return cells[static_cast<std::size_t>((y - 1) * cols + (x - 1))]; }
    const con::frame& frame() {
        f.cols = cols;
        f.rows = rows;
        f.cells = cells;
        return f;
    }
};

std::string render(con::renderer& r, picture& p, con::shape size = {80, 25}) {
    std::string out;
    r.render(p.frame(), size, out);
    return out;
}

// Escape shown as \e, so that a failing comparison can be read.
std::string readable(const std::string& s) {
    std::string out;
    for (const char c : s) out += c == '\x1b' ? std::string("\\e") : std::string(1, c);
    return out;
}

#define EXPECT_BYTES(got, want) EXPECT_EQ(readable(got), readable(want))

// --- a model of a terminal ----------------------------------------------------
// Reads what the renderer writes, as an xterm does, with every glyph one
// column wide: cursor moves, erase, colours, double-width lines and text.
// Anything else (a control byte, a C1 code, an unknown sequence) is
// recorded as an error.
struct terminal_model {
    struct tcell {
        char32_t ch = U' ';
        int fg = -1, bg = -1, blink = 0; // PC colours; -1 the terminal's own
    };
    int cols, rows;
    std::vector<tcell> cells;
    int cx = 1, cy = 1;
    bool pending = false; // wrap after the last column
    bool cursor_on = true;
    char32_t last = 0; // the glyph just written, for a repeat; 0 after anything else
    tcell pen;
    colour_depth depth;
    std::vector<std::string> errors;
    std::string resize_asked;
    int bells = 0;

    std::vector<bool> doubled; // rows made double-width (ESC # 6)

    terminal_model(int c, int r, colour_depth d)
        : cols(c), rows(r), cells(static_cast<std::size_t>(c * r)), depth(d),
          doubled(static_cast<std::size_t>(r + 1)) {}
    // The last column of the cursor's row: half the screen on a double-width line.
    int margin() const {
        return cy >= 1 && cy <= rows && doubled[static_cast<std::size_t>(cy)] ? cols / 2 : cols;
    }
    tcell& at(int x, int y) { return cells[static_cast<std::size_t>((y - 1) * cols + (x - 1))]; }

    void feed(const std::string& s) {
        std::size_t i = 0;
        while (i < s.size()) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b == 0x1b) i = escape(s, i);
            else if (b < 0x20 || b == 0x7f) control(b), ++i, last = 0;
            else text(cp857::next_utf8(s.data(), s.size(), i));
        }
    }
    void control(unsigned char b) {
        if (b == '\r') cx = 1, pending = false;
        else if (b == '\n') ++cy, pending = false;
        else if (b == '\b') cx = std::max(1, cx - 1), pending = false;
        else if (b == '\a') ++bells;
        else errors.push_back("control byte " + std::to_string(b));
    }
    void text(char32_t c) {
        if (c == 0xFFFFFFFF || (c >= 0x80 && c < 0xA0)) return errors.push_back("bad text");
        if (pending) cx = 1, ++cy, pending = false;
        if (cy > rows) return errors.push_back("written below the screen");
        tcell& t = at(cx, cy);
        t = pen;
        t.ch = c;
        last = c;
        if (cx >= margin()) pending = true;
        else ++cx;
    }
    // Erased cells take the pen's colours, never its blink.
    void erase(int x, int y, int n) {
        for (int k = 0; k < n && x + k <= cols; ++k) at(x + k, y) = tcell{U' ', pen.fg, pen.bg, 0};
    }
    // As an xterm does; a repeat that ends next to the margin is an error,
    // as some terminals then wrap the glyph after it.
    void repeat(int n) {
        const char32_t c = last;
        if (c == 0) return errors.push_back("repeat after no glyph");
        if (cx + n > margin() - 1) return errors.push_back("repeat next to the margin");
        for (int k = 0; k < n; ++k) text(c);
    }
    std::size_t escape(const std::string& s, std::size_t i) {
        if (i + 2 < s.size() && s[i + 1] == '#' && (s[i + 2] == '6' || s[i + 2] == '5')) {
            doubled[static_cast<std::size_t>(cy)] = s[i + 2] == '6';
            last = 0;
            pending = false;
            return i + 3;
        }
        if (i + 1 >= s.size() || s[i + 1] != '[') return errors.push_back("lone escape"), i + 1;
        std::size_t j = i + 2;
        while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';' || s[j] == '?'))
            ++j;
        if (j >= s.size()) return errors.push_back("cut sequence"), j;
        const char32_t glyph = last;
        last = 0;
        if (s[j] == 'b') last = glyph;
        csi(s.substr(i + 2, j - i - 2), s[j]);
        if (s[j] != 'b') last = 0;
        return j + 1;
    }
    static std::vector<int> numbers(const std::string& p) {
        std::vector<int> v{0};
        for (const char c : p)
            if (c == ';') v.push_back(0);
            else if (c != '?') v.back() = v.back() * 10 + (c - '0');
        return v;
    }
    void csi(const std::string& p, char final) {
        const std::vector<int> n = numbers(p);
        const int n1 = std::max(1, n[0]);
        pending = false;
        switch (final) {
        case 'H': cy = n1, cx = n.size() > 1 ? std::max(1, n[1]) : 1; break;
        case 'G': cx = std::min(margin(), n1); break;
        case 'd': cy = std::min(rows, n1); break;
        case 'C': cx = std::min(margin(), cx + n1); break;
        case 'B': cy = std::min(rows, cy + n1); break;
        case 'J':
            if (n[0] != 2 && n[0] != 0) errors.push_back("erase " + p);
            if (n[0] == 2) std::fill(doubled.begin(), doubled.end(), false); // as a DEC terminal does
            for (int y = n[0] == 2 ? 1 : cy; y <= rows; ++y) erase(y == cy && n[0] == 0 ? cx : 1, y, cols);
            break;
        case 'K':
            if (n[0] != 0) errors.push_back("erase in line " + p);
            erase(cx, cy, cols);
            break;
        case 'X': erase(cx, cy, n1); break;
        case 'b': repeat(n1); break;
        case 'm': sgr(n); break;
        case 'h':
        case 'l':
            if (p == "?25") cursor_on = final == 'h';
            else errors.push_back("mode " + p);
            break;
        case 't': resize_asked = p; break;
        default: errors.push_back(std::string("sequence ") + final);
        }
    }
    int from_xterm(int index) const {
        for (int c = 0; c < 16; ++c)
            if (con::palette::xterm_of[static_cast<std::size_t>(c)] == index) return c;
        return -2;
    }
    int from_rgb(int r, int g, int b) const {
        for (int c = 0; c < 16; ++c) {
            const con::palette::rgb v = con::palette::vga[static_cast<std::size_t>(c)];
            if (v.r == r && v.g == g && v.b == b) return c;
        }
        return -2;
    }
    int from_ansi(int a) const {
        for (int c = 0; c < 8; ++c)
            if (con::palette::ansi_of[static_cast<std::size_t>(c)] == a) return c;
        return -2;
    }
    void sgr(const std::vector<int>& n) {
        for (std::size_t k = 0; k < n.size(); ++k) {
            const int v = n[k];
            const bool extended = (v == 38 || v == 48) && k + 1 < n.size();
            int& target = v == 38 || (v >= 30 && v <= 37) || (v >= 90 && v <= 97) ? pen.fg : pen.bg;
            if (v == 0) pen = tcell{};
            else if (v == 5 || v == 25) pen.blink = v == 5;
            else if (v >= 30 && v <= 37) target = from_ansi(v - 30);
            else if (v >= 90 && v <= 97) target = from_ansi(v - 90) + 8;
            else if (v >= 40 && v <= 47) target = from_ansi(v - 40);
            else if (v >= 100 && v <= 107) target = from_ansi(v - 100) + 8;
            else if (extended && n[k + 1] == 5 && k + 2 < n.size()) target = from_xterm(n[k + 2]), k += 2;
            else if (extended && n[k + 1] == 2 && k + 4 < n.size())
                target = from_rgb(n[k + 2], n[k + 3], n[k + 4]), k += 4;
            else errors.push_back("colour " + std::to_string(v));
        }
    }
    // Checks the screen against the frame the renderer was given, as it is
    // seen: a full block that does not blink is the same as a blank on its
    // colour. The rows of a double-width picture are checked in their own
    // columns, each drawn two wide.
    ::testing::AssertionResult shows(const con::frame& f) {
        if (!errors.empty()) return ::testing::AssertionFailure() << errors.front();
        const int w = f.cols == 40 ? 2 : 1;
        for (int y = 1; y <= f.rows; ++y) {
            const bool dw = doubled[static_cast<std::size_t>(y)];
            if (dw && w != 2) return ::testing::AssertionFailure() << "row " << y << " left double-width";
            for (int x = 1; x <= f.cols; ++x) {
                cell c = f.cells[static_cast<std::size_t>((y - 1) * f.cols + (x - 1))];
                if (f.mouse_visible && x == f.mouse_x && y == f.mouse_y) c.attr ^= 0x77;
                tcell want{cp857::glyph(c.ch), c.attr & 15, c.attr >> 4 & 7, c.attr >> 7};
                if (c.ch == 0xDB && want.blink == 0) want = {U' ', want.fg, want.fg, 0};
                for (int half = 0; half < (dw ? 1 : w); ++half) {
                    const tcell& t = at(dw ? x : w * (x - 1) + 1 + half, y);
                    // A blank shows its background alone.
                    const bool blank = half != 0 || want.ch == U' ';
                    if (t.ch != (half ? U' ' : want.ch) || t.bg != want.bg ||
                        (!blank && (t.fg != want.fg || t.blink != want.blink)))
                        return ::testing::AssertionFailure() << "cell " << x << "," << y << " half " << half;
                }
            }
        }
        for (int y = 1; y <= rows; ++y)
            for (int x = 1; x <= cols; ++x)
                if ((x > f.cols * w || y > f.rows) && (at(x, y).ch != U' ' || at(x, y).bg != -1))
                    return ::testing::AssertionFailure() << "beyond the picture at " << x << "," << y;
        if (cursor_on != f.cursor_visible) return ::testing::AssertionFailure() << "cursor visibility";
        const int step = cy >= 1 && cy <= rows && doubled[static_cast<std::size_t>(cy)] ? 1 : w;
        if (f.cursor_visible && (cx != step * (f.cursor_x - 1) + 1 || cy != f.cursor_y))
            return ::testing::AssertionFailure() << "cursor at " << cx << "," << cy;
        return ::testing::AssertionSuccess();
    }
};

std::string row_of_blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

} // namespace

// --- the first frame ----------------------------------------------------------

TEST(Render, FirstFrameClearsThenWritesEveryCellRowByRow) {
    con::renderer r({colour_depth::palette256});
    picture p;
    // Blanks show their background alone: no foreground is set for them.
    std::string want = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l\x1b[48;5;16m";
    for (int y = 1; y <= 25; ++y) want += row_of_blanks(80) + (y < 25 ? "\r\n" : "");
    EXPECT_BYTES(render(r, p), want);
    EXPECT_EQ(render(r, p), ""); // nothing changed, nothing written
}

// --- one changed cell, each colour depth -------------------------------------

TEST(Render, OneChangedCellIsAMoveAColourAndAGlyph) {
    struct row {
        colour_depth depth;
        const char* bytes;
    };
    const row table[] = {
        {colour_depth::ansi16, "\x1b[5;10H\x1b[93;44m\xc3\x87"},
        {colour_depth::palette256, "\x1b[5;10H\x1b[38;5;227;48;5;19m\xc3\x87"},
        {colour_depth::truecolor, "\x1b[5;10H\x1b[38;2;255;255;85;48;2;0;0;170m\xc3\x87"},
    };
    for (const row& t : table) {
        con::renderer r({t.depth});
        picture p;
        render(r, p);
        p.at(10, 5) = {0x80, 0x1E}; // Ç, yellow on blue
        EXPECT_BYTES(render(r, p), t.bytes);
    }
}

// Every PC colour, as foreground and as background, in each depth: the ANSI
// order swaps red with blue and brown with cyan; bright foregrounds are 90-97.
TEST(Render, ColoursPerDepth) {
    struct row {
        int pc;
        const char* ansi16_fg;
        const char* ansi16_bg;
        const char* xterm;
        const char* rgb;
    };
    const row table[] = {
        {0, "30", "40", "16", "0;0;0"},      {1, "34", "44", "19", "0;0;170"},
        {2, "32", "42", "34", "0;170;0"},    {3, "36", "46", "37", "0;170;170"},
        {4, "31", "41", "124", "170;0;0"},   {5, "35", "45", "127", "170;0;170"},
        {6, "33", "43", "130", "170;85;0"},  {7, "37", "47", "248", "170;170;170"},
        {8, "90", "", "240", "85;85;85"},    {9, "94", "", "63", "85;85;255"},
        {10, "92", "", "83", "85;255;85"},   {11, "96", "", "87", "85;255;255"},
        {12, "91", "", "203", "255;85;85"},  {13, "95", "", "207", "255;85;255"},
        {14, "93", "", "227", "255;255;85"}, {15, "97", "", "231", "255;255;255"},
    };
    for (const row& t : table) {
        const std::string pc = "colour " + std::to_string(t.pc);
        // White on black around it, so only the colour asked about changes.
        // A glyph for a foreground, a blank for a background (a blank shows no other).
        const auto changed = [&](colour_depth d, std::uint8_t base, std::uint8_t attr,
                                 std::uint8_t ch = 'x') {
            con::renderer r({d});
            picture p;
            for (cell& c : p.cells) c.attr = base;
            render(r, p);
            p.at(1, 1) = {ch, attr};
            return render(r, p);
        };
        const auto fg = static_cast<std::uint8_t>(t.pc == 0 ? 0x70 : t.pc);
        const auto fg_base = static_cast<std::uint8_t>(t.pc == 0 ? 0x77 : 0x00);
        EXPECT_BYTES(changed(colour_depth::ansi16, fg_base, fg),
                     std::string("\x1b[H\x1b[") + t.ansi16_fg + "mx")
            << pc;
        EXPECT_BYTES(changed(colour_depth::palette256, fg_base, fg),
                     std::string("\x1b[H\x1b[38;5;") + t.xterm + "mx")
            << pc;
        EXPECT_BYTES(changed(colour_depth::truecolor, fg_base, fg),
                     std::string("\x1b[H\x1b[38;2;") + t.rgb + "mx")
            << pc;
        if (t.pc < 8) {
            const auto bg = static_cast<std::uint8_t>(t.pc << 4 | 15);
            const std::uint8_t bg_base = t.pc == 0 ? 0x1F : 0x0F;
            EXPECT_BYTES(changed(colour_depth::ansi16, bg_base, bg, ' '),
                         std::string("\x1b[H\x1b[") + t.ansi16_bg + "m ")
                << pc;
            EXPECT_BYTES(changed(colour_depth::truecolor, bg_base, bg, ' '),
                         std::string("\x1b[H\x1b[48;2;") + t.rgb + "m ")
                << pc;
        }
    }
}

TEST(Render, ThePaletteKeepsOffTheThemeColours) {
    for (const int index : con::palette::xterm_of) EXPECT_GE(index, 16);
}

TEST(Render, OnlyTheColourParametersThatChange) {
    struct row {
        std::uint8_t from, to;
        const char* sgr;
    };
    const row table[] = {
        // Blanks set no foreground, so the glyph's is always set; blink ends
        // with sgr0, after which the colours are set again.
        {0x07, 0x04, "\x1b[31m"},      // foreground only
        {0x07, 0x17, "\x1b[37;44m"},   // background
        {0x07, 0x87, "\x1b[37;5m"},    // blink on
        {0x87, 0x07, "\x1b[37m"},      // blinking blanks set no blink
        {0x07, 0xCE, "\x1b[93;41;5m"}, // all three
        {0x1E, 0x1E, "\x1b[93m"},      // same background
    };
    for (const row& t : table) {
        con::renderer r({colour_depth::ansi16});
        picture p;
        for (cell& c : p.cells) c.attr = t.from;
        render(r, p);
        p.at(3, 3) = {'x', t.to};
        EXPECT_BYTES(render(r, p), std::string("\x1b[3;3H") + t.sgr + "x")
            << int(t.from) << " to " << int(t.to);
    }
}

// --- cursor moves -------------------------------------------------------------

// Two changed cells in one colour on a screen of that colour: the move between
// them is whichever of the moves is shortest.
TEST(Render, TheShortestMoveBetweenChangedCells) {
    struct row {
        int x1, y1, x2, y2;
        const char* between;
    };
    const row table[] = {
        {10, 5, 11, 5, ""},         // next cell: the terminal's own advance
        {10, 5, 12, 5, " "},        // one unchanged blank: written again
        {10, 5, 14, 5, "   "},      // three blanks are shorter than a move
        {10, 5, 16, 5, "\x1b[5C"},  // a longer gap: forward
        {10, 5, 60, 5, "\x1b[60G"}, // far: a column, as short as forward
        {10, 5, 1, 6, "\r\n"},      // start of the next row
        {10, 5, 3, 6, "\r\n  "},    // next row, near its start
        {10, 5, 11, 6, "\x1b[1B"},  // straight down
        {10, 5, 30, 9, "\x1b[9;30H"}, {10, 5, 1, 9, "\x1b[9;1H"},
    };
    for (const row& t : table) {
        con::renderer r({colour_depth::ansi16});
        picture p;
        render(r, p);
        p.at(t.x1, t.y1).ch = 'a';
        p.at(t.x2, t.y2).ch = 'b';
        const std::string first = "\x1b[" + std::to_string(t.y1) + ";" + std::to_string(t.x1) + "H\x1b[37ma";
        EXPECT_BYTES(render(r, p), first + t.between + "b") << t.x2 << "," << t.y2;
    }
}

TEST(Render, AMoveBackwardsOnTheRowUsesBackspaceOrAColumn) {
    con::renderer r({colour_depth::ansi16});
    picture p;
    p.f.cursor_visible = true;
    render(r, p);
    p.at(20, 4).ch = 'a';
    p.f.cursor_x = 19, p.f.cursor_y = 4;
    EXPECT_BYTES(render(r, p), "\x1b[4;20H\x1b[37ma\b\b");
    p.at(40, 4).ch = 'b';
    p.f.cursor_x = 2;
    EXPECT_BYTES(render(r, p), "\x1b[40Gb\x1b[2G");
}

// --- glyphs -------------------------------------------------------------------

TEST(Render, NoControlByteForAnyOfThe256Codes) {
    for (const colour_depth d : {colour_depth::ansi16, colour_depth::palette256, colour_depth::truecolor}) {
        con::renderer r({d});
        picture p;
        for (int i = 0; i < 80 * 25; ++i)
            p.cells[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i % 256),
                                                    static_cast<std::uint8_t>(i % 256)};
        terminal_model t(80, 25, d);
        const std::string bytes = render(r, p);
        t.feed(bytes);
        EXPECT_TRUE(t.shows(p.frame()));
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            EXPECT_TRUE(b >= 0x20 || b == 0x1b || b == '\r' || b == '\n' || b == '\b') << int(b);
        }
    }
    for (int b = 0; b < 256; ++b) {
        con::renderer r({colour_depth::ansi16});
        picture p;
        render(r, p);
        p.at(5, 5).ch = static_cast<std::uint8_t>(b);
        const std::string bytes = render(r, p);
        for (const char c : bytes.substr(bytes.find_last_of("Hm") + 1))
            EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "code " << b;
    }
}

TEST(Render, AfterAGlyphOfUncertainWidthTheNextCellIsPlacedAbsolutely) {
    con::renderer r({colour_depth::ansi16});
    picture p;
    render(r, p);
    p.at(5, 2).ch = 1; // the white face
    p.at(6, 2).ch = 'x';
    p.at(7, 2).ch = 3;   // the heart
    p.at(1, 3).ch = 'y'; // the row below: a carriage return and line feed still hold
    EXPECT_BYTES(render(r, p), "\x1b[2;5H\x1b[37m\xe2\x98\xba\x1b[6Gx\xe2\x99\xa5\r\ny");
    p.at(8, 2).ch = 'z'; // the heart before it is unchanged: trusted as drawn
    EXPECT_BYTES(render(r, p), "\x1b[2;8Hz");
}

// --- the 40-column mode -------------------------------------------------------

TEST(Render, FortyColumnsDrawEachCellTwoColumnsWide) {
    con::renderer r({colour_depth::ansi16});
    picture p(40, 25);
    const std::string first = render(r, p);
    EXPECT_EQ(first.find("\x1b[8;"), std::string::npos); // 80 columns fit: no resize asked
    EXPECT_NE(first.find(row_of_blanks(80) + "\r\n"), std::string::npos);
    p.at(3, 1) = {'A', 0x1E};
    EXPECT_BYTES(render(r, p), "\x1b[1;5H\x1b[93;44mA ");
    p.at(4, 1) = {4, 0x1E}; // a diamond: the blank half first, then the glyph over it
    EXPECT_BYTES(render(r, p), "\x1b[C \b\b\xe2\x99\xa6");
    p.f.cursor_visible = true;
    p.f.cursor_x = 10, p.f.cursor_y = 2;
    EXPECT_BYTES(render(r, p), "\x1b[2;19H\x1b[?25h");
}

// Where the terminal draws DEC double-width lines, every row of the
// 40-column mode is made one, and each cell is then one glyph in one
// column, drawn two wide; a later 80-column picture makes them single again.
TEST(Render, FortyColumnsOnDoubleWidthLines) {
    con::renderer r({colour_depth::ansi16, {.double_width_lines = true}});
    picture p(40, 25);
    terminal_model m(80, 25, colour_depth::ansi16);
    const std::string first = render(r, p);
    EXPECT_EQ(first.rfind("\x1b[0m\x1b[H\x1b[2J\x1b#6\r\n\x1b#6", 0), 0U) << readable(first.substr(0, 40));
    EXPECT_NE(first.find(row_of_blanks(40) + "\r\n"), std::string::npos);
    EXPECT_EQ(first.find(row_of_blanks(41)), std::string::npos);
    m.feed(first);
    EXPECT_TRUE(m.shows(p.frame()));
    p.at(3, 1) = {'A', 0x1E};
    p.at(4, 1) = {4, 0x1E}; // a diamond: placed absolutely after it, as anywhere
    p.at(5, 1) = {'B', 0x1E};
    p.f.cursor_visible = true;
    p.f.cursor_x = 10, p.f.cursor_y = 2;
    const std::string out = render(r, p);
    EXPECT_BYTES(out, "\x1b[1;3H\x1b[93;44mA\xe2\x99\xa6\x1b[5GB\r\n\x1b[9C\x1b[?25h");
    m.feed(out);
    EXPECT_TRUE(m.shows(p.frame()));
    picture wide(80, 25);
    const std::string back = render(r, wide);
    EXPECT_NE(back.find("\x1b#5"), std::string::npos);
    m.feed(back);
    EXPECT_TRUE(m.shows(wide.frame()));
}

// --- full blocks ----------------------------------------------------------------

// A full block that does not blink is a blank on its colour: one byte, and
// no seam in any font; a bright colour is a bright background (100 to 107
// in the ANSI colours). A blinking one keeps its glyph, as a blank shows
// no blink; the half blocks keep theirs.
TEST(Render, FullBlocksAreBlanksOnTheirColour) {
    struct row {
        colour_depth depth;
        cell c;
        const char* bytes;
    };
    const row table[] = {
        {colour_depth::ansi16, {0xDB, 0x04}, "\x1b[5;10H\x1b[31;41m "},
        {colour_depth::ansi16, {0xDB, 0x1F}, "\x1b[5;10H\x1b[97;107m "},
        {colour_depth::palette256, {0xDB, 0x0E}, "\x1b[5;10H\x1b[38;5;227;48;5;227m "},
        {colour_depth::truecolor, {0xDB, 0x09}, "\x1b[5;10H\x1b[38;2;85;85;255;48;2;85;85;255m "},
        {colour_depth::ansi16, {0xDB, 0x84}, "\x1b[5;10H\x1b[31;5m\xe2\x96\x88"},
        {colour_depth::ansi16, {0xDC, 0x14}, "\x1b[5;10H\x1b[31;44m\xe2\x96\x84"},
        {colour_depth::ansi16, {0xDF, 0x14}, "\x1b[5;10H\x1b[31;44m\xe2\x96\x80"},
    };
    for (const row& t : table) {
        con::renderer r({t.depth});
        picture p;
        terminal_model m(80, 25, t.depth);
        m.feed(render(r, p));
        p.at(10, 5) = t.c;
        const std::string out = render(r, p);
        EXPECT_BYTES(out, t.bytes) << int(t.c.ch) << " " << int(t.c.attr);
        m.feed(out);
        EXPECT_TRUE(m.shows(p.frame())) << int(t.c.ch) << " " << int(t.c.attr);
    }
}

// A block in colour c where the terminal shows a blank on c already costs
// nothing, and a row of blocks is one erase where the terminal erases in
// colour, merged with the blanks on the same colour beside it.
TEST(Render, FullBlocksAndBlanksOnTheirColourAreOneThing) {
    con::renderer r({colour_depth::palette256, {.erase_in_colour = true}});
    picture p;
    for (int x = 1; x <= 80; ++x) p.at(x, 3) = {' ', 0x77}; // grey blanks, in grey
    terminal_model m(80, 25, colour_depth::palette256);
    m.feed(render(r, p));
    for (int x = 1; x <= 40; ++x) p.at(x, 3) = {0xDB, 0x77}; // grey blocks over them
    EXPECT_EQ(render(r, p), "");
    for (int x = 1; x <= 80; ++x) p.at(x, 5) = {0xDB, x <= 30 ? std::uint8_t{0x07} : std::uint8_t{0x77}};
    p.at(80, 5) = {' ', 0x77};
    const std::string out = render(r, p); // the pen is grey on grey from row 3 already
    EXPECT_BYTES(out, "\x1b[2B\x1b[K");   // down two rows from the erase on row 3
    m.feed(out);
    EXPECT_TRUE(m.shows(p.frame()));
}

// --- the mouse cursor, the text cursor, bells --------------------------------

TEST(Render, TheMouseCursorIsTheCellWithItsColoursInverted) {
    con::renderer r({colour_depth::ansi16});
    picture p;
    p.at(3, 2) = {'m', 0x1E};
    render(r, p);
    p.f.mouse_visible = true;
    p.f.mouse_x = 3, p.f.mouse_y = 2;
    EXPECT_BYTES(render(r, p), "\x1b[2;3H\x1b[94;43mm"); // 1Eh ^ 77h = 69h: light blue on brown
    p.f.mouse_x = 4;
    EXPECT_BYTES(render(r, p), "\b\x1b[93;44mm\x1b[47m "); // the old cell back, the new one inverted
    EXPECT_EQ(p.at(3, 2).attr, 0x1E);                      // the model is untouched
    p.f.mouse_visible = false;
    EXPECT_BYTES(render(r, p), "\b\x1b[40m ");
}

TEST(Render, BellsRingAfterTheCells) {
    con::renderer r({colour_depth::ansi16});
    picture p;
    render(r, p);
    p.f.bells = 3;
    EXPECT_BYTES(render(r, p), "\a\a\a");
    p.f.bells = 0;
    EXPECT_BYTES(render(r, p), "");
}

// --- terminal size ------------------------------------------------------------

TEST(Render, ATooSmallTerminalShowsWhatIsNeeded) {
    con::renderer r({colour_depth::ansi16});
    picture p(80, 50);
    const std::string small = render(r, p, {80, 25});
    EXPECT_BYTES(small, "\x1b[0m\x1b[H\x1b[2J\x1b[?25l\x1b[13;25Hterminal too small: 80x50 needed");
    EXPECT_BYTES(render(r, p, {80, 25}), ""); // shown once
    p.at(1, 1).ch = 'q';                      // the model runs on meanwhile
    EXPECT_BYTES(render(r, p, {80, 25}), "");
    // Another size, still too small: shown again.
    EXPECT_BYTES(render(r, p, {12, 6}), "\x1b[0m\x1b[H\x1b[2J\x1b[?25l\x1b[3;1H80x50 needed");
    // Large enough again: the whole picture, from a cleared screen.
    terminal_model t(100, 60, colour_depth::ansi16);
    const std::string grown = render(r, p, {100, 60});
    EXPECT_EQ(grown.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0U);
    t.feed(grown);
    EXPECT_TRUE(t.shows(p.frame()));
}

TEST(Render, NoticeTextsFitTheTerminal) {
    struct row {
        int cols;
        const char* text;
    };
    const row table[] = {
        {79, "terminal too small: 80x25 needed"},
        {31, "80x25 needed"},
        {8, "80x25"},
        {3, "80x"},
    };
    for (const row& t : table) {
        con::renderer r({colour_depth::ansi16});
        picture p;
        const std::string out = render(r, p, {t.cols, 25});
        const std::string text = out.substr(out.rfind('H') + 1);
        EXPECT_EQ(text, t.text) << t.cols;
        const int col = (t.cols - static_cast<int>(text.size())) / 2 + 1;
        const std::string place = "\x1b[13;" + std::to_string(col) + "H";
        EXPECT_NE(out.find(place), std::string::npos) << t.cols;
    }
}

// The notice in the user's language: placed by its columns, not its bytes,
// and sent in the terminal's character set.
TEST(Render, NoticeInTurkishIsCentredByColumnsInEitherSet) {
    struct row {
        const char* codeset;
        int cols;
        std::string text;
        int col;
    };
    const row table[] = {
        {"UTF-8", 40, "uçbirim çok küçük: 80x25 gerekli", 5},
        {"ISO-8859-9", 40,
         "u\xe7"
         "birim \xe7ok k\xfc\xe7\xfck: 80x25 gerekli",
         5},
        {"UTF-8", 31, "80x25 gerekli", 10},
    };
    for (const row& t : table) {
        SCOPED_TRACE(std::string(t.codeset) + " " + std::to_string(t.cols));
        con::terminal_description d{colour_depth::ansi16};
        d.glyphs = con::glyphs_for(t.codeset);
        d.notice = {"uçbirim çok küçük: %s gerekli", "%s gerekli"};
        con::renderer r(d);
        picture p;
        const std::string out = render(r, p, {t.cols, 25});
        EXPECT_EQ(out.substr(out.rfind('H') + 1), t.text);
        EXPECT_NE(out.find("\x1b[13;" + std::to_string(t.col) + "H"), std::string::npos) << readable(out);
    }
}

TEST(Render, InvalidateRedrawsWholeAndAModeChangeToo) {
    con::renderer r({colour_depth::truecolor});
    picture p;
    const std::string first = render(r, p);
    EXPECT_EQ(render(r, p), "");
    r.invalidate();
    EXPECT_BYTES(render(r, p), first);
    picture q(80, 50);
    const std::string tall = render(r, q, {80, 50});
    EXPECT_EQ(tall.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0U);
}

TEST(Render, RestoreResetsColoursShowsTheCursorAndPutsThePromptBelow) {
    con::renderer r({colour_depth::ansi16});
    std::string out;
    r.restore(out);
    EXPECT_BYTES(out, "\x1b[0m\x1b[?25h"); // nothing drawn: the cursor stays where it is
    picture p;
    render(r, p, {100, 40});
    out.clear();
    r.restore(out);
    EXPECT_BYTES(out, "\x1b[0m\x1b[?25h\x1b[25;1H\r\n");
}

// --- erasing in colour, repeating glyphs -------------------------------------

constexpr con::capabilities erasing{true, false};
constexpr con::capabilities repeating{false, true};
const std::string black = "48;5;16"; // the blanks' background: their foreground does not show
const std::string yellow_on_blue = "\x1b[38;5;227;48;5;19m";

// The fresh frame is erased in the most common blank's colours, which then
// cost nothing; a terminal larger than the picture is left blank in its own
// colours beyond it.
TEST(Render, AFreshFrameIsErasedInTheColoursOfItsMostCommonBlank) {
    std::string wider = "\x1b[0m\x1b[H\x1b[2J\x1b[?25l\x1b[" + black + "m\x1b[80X\r\n\x1b[80X\r\n    " +
                        yellow_on_blue + "x\x1b[" + black + "m\x1b[75X";
    for (int y = 4; y <= 25; ++y) wider += "\r\n\x1b[80X";
    struct row {
        con::shape size;
        std::string bytes;
    };
    const row table[] = {
        {{80, 25}, "\x1b[0m\x1b[38;5;248;48;5;16m\x1b[H\x1b[2J\x1b[?25l\x1b[3;5H" + yellow_on_blue + "x"},
        {{80, 30},
         "\x1b[0m\x1b[38;5;248;48;5;16m\x1b[H\x1b[2J\x1b[25B\x1b[0m\x1b[J\x1b[?25l\x1b[3;5H" +
             yellow_on_blue + "x"},
        {{90, 25}, wider}, // the columns beyond would keep the colours: each row erased
    };
    for (const row& t : table) {
        con::renderer r({colour_depth::palette256, erasing});
        picture p;
        p.at(5, 3) = {'x', 0x1E};
        const std::string out = render(r, p, t.size);
        EXPECT_BYTES(out, t.bytes) << t.size.cols << "x" << t.size.rows;
        terminal_model m(t.size.cols, t.size.rows, colour_depth::palette256);
        m.feed(out);
        EXPECT_TRUE(m.shows(p.frame())) << t.size.cols << "x" << t.size.rows;
        EXPECT_EQ(render(r, p, t.size), "");
    }
}

// A run of blanks in one colour on row 5 of a screen of x's: erased where
// that is shorter than writing it, to the end of the line only where the
// line ends with the picture; a blinking blank is never erased, as an erase
// takes no blink.
TEST(Render, RunsOfBlanksAreErasedWhenThatIsShorter) {
    struct row {
        int from, to;
        std::uint8_t attr;
        con::shape size;
        std::string bytes;
    };
    const row table[] = {
        {10, 29, 0x07, {80, 25}, "\x1b[5;10H\x1b[20X"},
        {50, 80, 0x07, {80, 25}, "\x1b[5;50H\x1b[K"},
        {50, 80, 0x07, {90, 25}, "\x1b[5;50H\x1b[31X"},
        {10, 12, 0x07, {80, 25}, "\x1b[5;10H   "},
        {10, 17, 0x07, {80, 25}, "\x1b[5;10H        "}, // eight: as long as erase and skip
        {10, 18, 0x07, {80, 25}, "\x1b[5;10H\x1b[9X"},
        {10, 29, 0x17, {80, 25}, "\x1b[5;10H\x1b[48;5;19m\x1b[20X"},
        {10, 29, 0x87, {80, 25}, "\x1b[5;10H\x1b[20X"}, // a blank shows no blink
    };
    for (const row& t : table) {
        con::renderer r({colour_depth::palette256, erasing});
        picture p;
        for (cell& c : p.cells) c.ch = 'x';
        terminal_model m(t.size.cols, t.size.rows, colour_depth::palette256);
        m.feed(render(r, p, t.size));
        for (int x = t.from; x <= t.to; ++x) p.at(x, 5) = {' ', t.attr};
        const std::string out = render(r, p, t.size);
        EXPECT_BYTES(out, t.bytes) << t.from << "-" << t.to << " on " << t.size.cols;
        m.feed(out);
        EXPECT_TRUE(m.shows(p.frame())) << t.from << "-" << t.to << " on " << t.size.cols;
    }
}

TEST(Render, ErasingCountsOnlyTheChangedCellsAndTheDoubledColumns) {
    con::renderer r({colour_depth::palette256, erasing});
    picture p;
    p.at(10, 5).ch = 'x';
    render(r, p);
    p.at(10, 5).ch = ' '; // one blank before a blank rest of the line: written
    EXPECT_BYTES(render(r, p), "\b ");
    con::renderer wide({colour_depth::palette256, erasing});
    picture q(40, 25);
    for (cell& c : q.cells) c.ch = 'x';
    render(wide, q);
    for (int x = 3; x <= 12; ++x) q.at(x, 1).ch = ' ';
    EXPECT_BYTES(render(wide, q), "\x1b[1;5H\x1b[20X"); // ten cells, twenty columns
}

// Runs of one glyph on row 5 of a blank screen: repeated where that is
// shorter, never into the last two columns, never after a glyph of
// uncertain width or in the doubled columns.
TEST(Render, RunsOfOneGlyphAreRepeatedWhenThatIsShorter) {
    struct row {
        int cols;
        std::uint8_t ch;
        int from, to;
        std::string bytes; // empty: only checked for having no repeat
    };
    const row table[] = {
        {80, 0xCD, 10, 29, "\x1b[5;10H\x1b[37m\xe2\x95\x90\x1b[19b"},
        {80, 0xDB, 60, 80, "\x1b[5;60H\x1b[37;47m \x1b[18b  "}, // full blocks: blanks on their colour
        {80, 0xDC, 60, 80, "\x1b[5;60H\x1b[37m\xe2\x96\x84\x1b[18b\xe2\x96\x84\xe2\x96\x84"},
        {80, 'a', 10, 14, "\x1b[5;10H\x1b[37maaaaa"},
        {80, 'a', 10, 15, "\x1b[5;10H\x1b[37ma\x1b[5b"},
        {80, 0x01, 10, 29, ""},
        {40, 0xCD, 10, 29, ""},
    };
    for (const row& t : table) {
        con::renderer r({colour_depth::ansi16, repeating});
        picture p(t.cols, 25);
        terminal_model m(80, 25, colour_depth::ansi16);
        m.feed(render(r, p));
        for (int x = t.from; x <= t.to; ++x) p.at(x, 5).ch = t.ch;
        const std::string out = render(r, p);
        if (!t.bytes.empty()) EXPECT_BYTES(out, t.bytes) << int(t.ch) << " " << t.from << "-" << t.to;
        else EXPECT_EQ(out.find('b'), std::string::npos) << readable(out);
        m.feed(out);
        EXPECT_TRUE(m.shows(p.frame())) << int(t.ch) << " " << t.from << "-" << t.to;
    }
}

// --- long runs against the terminal model ------------------------------------

// Random frames, each a few random changes to the one before, in every depth
// and width, with the mouse and text cursors moving: after every frame the
// model terminal shows exactly the frame.
TEST(Render, RandomChangesAlwaysLeaveTheFrameOnTheScreen) {
    std::mt19937 gen(857);
    const auto pick = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    const con::capabilities every_caps[] = {{false, false, false}, {true, false, false}, {false, true, false},
                                            {true, true, false},   {true, false, true},  {false, true, true}};
    for (const con::capabilities caps : every_caps)
        for (const colour_depth d : {colour_depth::ansi16, colour_depth::palette256, colour_depth::truecolor})
            for (const con::shape s : {con::shape{80, 25}, con::shape{40, 25}, con::shape{80, 50}})
                for (const int terminal : {0, 1, 2}) {
                    // A terminal of exactly the mode's size writes its last column
                    // with a pending wrap; a larger one has room beyond the picture,
                    // to the right or only below.
                    const bool exact = terminal == 0;
                    const con::shape size = exact           ? con::shape{80, s.rows}
                                            : terminal == 1 ? con::shape{90, 52}
                                                            : con::shape{80, 52};
                    if (terminal == 2 && !caps.erase_in_colour)
                        continue; // only erasing tells below from beside
                    con::renderer r({d, caps});
                    picture p(s.cols, s.rows);
                    terminal_model t(size.cols, size.rows, d);
                    std::size_t bytes = 0;
                    for (int n = 0; n < 300; ++n) {
                        const int changes = pick(0, 3) == 0 ? pick(0, 400) : pick(0, 6);
                        for (int k = 0; k < changes; ++k) {
                            cell& c = p.at(pick(1, s.cols), pick(1, s.rows));
                            // Few distinct values, so runs of equal cells and colours occur.
                            c = {
                                static_cast<std::uint8_t>(pick(0, 9) == 0 ? pick(0, 255) : " ab"[pick(0, 2)]),
                                static_cast<std::uint8_t>(pick(0, 4) == 0 ? pick(0, 255) : 0x07)};
                        }
                        // Runs of one cell along a row: blanks to erase, glyphs to repeat.
                        for (int k = pick(0, 2); k > 0; --k) {
                            const int x = pick(1, s.cols), y = pick(1, s.rows);
                            const cell c{static_cast<std::uint8_t>(" \xdb\xcd\x01a"[pick(0, 4)]),
                                         static_cast<std::uint8_t>(pick(0, 1) ? 0x07 : pick(0, 255))};
                            for (int i = x; i <= std::min(s.cols, x + pick(0, 40)); ++i) p.at(i, y) = c;
                        }
                        p.f.cursor_visible = pick(0, 1) == 1;
                        p.f.cursor_x = pick(1, s.cols), p.f.cursor_y = pick(1, s.rows);
                        p.f.mouse_visible = pick(0, 2) > 0;
                        if (pick(0, 1)) p.f.mouse_x = pick(1, s.cols), p.f.mouse_y = pick(1, s.rows);
                        const std::string out = render(r, p, size);
                        bytes += out.size();
                        t.feed(out);
                        ASSERT_TRUE(t.shows(p.frame()))
                            << "frame " << n << (exact ? " exact" : " larger") << " erase "
                            << caps.erase_in_colour << " repeat " << caps.repeat;
                    }
                    EXPECT_GT(bytes, 0U);
                }
}

// SPDX-License-Identifier: GPL-2.0-or-later
// The pixel renderer against the fonts' own bits: the expected rows below are
// copied from console-data's cp857 fonts, so a wrong table, a wrong glyph
// offset or a wrong bit order all show as a wrong pixel.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "console/palette.hpp"
#include "console/pixels/pixels.hpp"

namespace con = console;
namespace px = console::pixels;

namespace {

// Paints text screens into a pixel buffer and compares the pixels with glyph rows written out by
// hand. A test sets cells and frame fields in a picture, paints it whole with a blink phase, and
// expect_cell then checks one cell pixel by pixel. The later tests paint only the difference
// between two frames over an earlier buffer, and hold the result and the returned area against a
// whole painting. Cells and pointer positions count from 1, pixels from 0.
struct picture {
    int cols, rows;
    std::vector<con::cell> cells;
    con::frame f{};
    std::vector<std::uint32_t> out = std::vector<std::uint32_t>(px::count);

    picture(int c, int r) : cols(c), rows(r), cells(static_cast<std::size_t>(c * r)) {}
    // In 80 columns (1, 1) is index 0 and (80, 25) is 24 * 80 + 79 = 1999. Nothing checks the
    // range, so callers must stay inside cols and rows.
    con::cell& at(int x, int y) { return cells[static_cast<std::size_t>((y - 1) * cols + (x - 1))]; }
    void paint(px::phase p = {}) {
        // The frame is filled from the picture at each painting, so cells may be changed freely in
        // between; the cursor and pointer fields are left as the test set them.
        f.cols = cols;
        f.rows = rows;
        f.cells = cells;
        px::paint(f, p, out);
    }
    std::uint32_t pixel(int x, int y) const {
        return out[static_cast<std::size_t>(y * con::picture_width + x)];
    }
};

std::uint32_t colour(int n) {
    const auto& c = con::palette::vga[static_cast<std::size_t>(n)];
    return px::rgba(c.r, c.g, c.b);
}

// Every pixel of the cell at 1-based (x, y): fg where the font row has a bit, bg elsewhere.
void expect_cell(const picture& p, int x, int y, const std::vector<std::uint8_t>& rows, int fg, int bg) {
    // The picture is 640 by 400, so 80 columns give cells 8 pixels wide at scale 1, and 40 columns
    // give 16 at scale 2; 25 rows give 16 scan lines, 50 rows give 8.
    const int w = con::picture_width / p.cols, h = con::picture_height / p.rows, scale = w / 8;
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(static_cast<int>(rows.size()), h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // The top bit is the leftmost pixel. At scale 2, columns 0 and 1 both test 80h, 2 and
            // 3 test 40h, which is the doubling across.
            const bool on = (rows[static_cast<std::size_t>(r)] & (0x80 >> (c / scale))) != 0;
            ASSERT_EQ(p.pixel((x - 1) * w + c, (y - 1) * h + r), colour(on ? fg : bg))
                << "row " << r << " column " << c;
        }
}

struct glyph_case {
    const char* what;
    int cols, rows;
    std::uint8_t ch;
    // One byte a scan line, so the count must be the cell height: 16 for 25 rows, 8 for 50.
    std::vector<std::uint8_t> bits;
};

const std::vector<glyph_case> glyph_cases = {
    {"A, 8x16", 80, 25, 'A', {0, 0, 0x10, 0x38, 0x6c, 0xc6, 0xc6, 0xfe, 0xc6, 0xc6, 0xc6, 0xc6, 0, 0, 0, 0}},
    {"double corner, 8x16",
     80,
     25,
     0xC9,
     {0, 0, 0, 0, 0, 0x3f, 0x30, 0x37, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36, 0x36}},
    {"full block, 8x16", 80, 25, 0xDB, std::vector<std::uint8_t>(16, 0xff)},
    {"S cedilla, 8x16",
     80,
     25,
     0x9E,
     {0, 0, 0x7c, 0xc6, 0xc6, 0x60, 0x38, 0x0c, 0x06, 0xc6, 0xc6, 0x7c, 0x18, 0x30, 0, 0}},
    {"dotless i, 8x16", 80, 25, 0x8D, {0, 0, 0, 0, 0, 0x38, 0x18, 0x18, 0x18, 0x18, 0x18, 0x3c, 0, 0, 0, 0}},
    {"S cedilla, 8x8", 80, 50, 0x9E, {0x7c, 0xc6, 0x70, 0x1c, 0xc6, 0x7c, 0x18, 0x30}},
    {"double corner, 8x8", 80, 50, 0xC9, {0, 0, 0x3f, 0x30, 0x37, 0x36, 0x36, 0x36}},
    {"full block, 8x8", 80, 50, 0xDB, std::vector<std::uint8_t>(8, 0xff)},
    {"A, 40 columns, doubled across",
     40,
     25,
     'A',
     {0, 0, 0x10, 0x38, 0x6c, 0xc6, 0xc6, 0xfe, 0xc6, 0xc6, 0xc6, 0xc6, 0, 0, 0, 0}},
    {"S cedilla, 40 columns",
     40,
     25,
     0x9E,
     {0, 0, 0x7c, 0xc6, 0xc6, 0x60, 0x38, 0x0c, 0x06, 0xc6, 0xc6, 0x7c, 0x18, 0x30, 0, 0}},
};

TEST(Pixels, GlyphsAreTheFontsBitsInTheCellsColours) {
    for (const glyph_case& g : glyph_cases) {
        SCOPED_TRACE(g.what);
        picture p(g.cols, g.rows);
        // The last cell, so that an offset or stride error cannot hide in the corner.
        p.at(g.cols, g.rows) = {g.ch, 0x1E}; // yellow on blue
        p.at(1, 1) = {g.ch, 0x4F};           // white on red
        p.paint();
        expect_cell(p, g.cols, g.rows, g.bits, 14, 1);
        expect_cell(p, 1, 1, g.bits, 15, 4);
        // The neighbour of the first cell was not set, so this also catches a glyph that spills to
        // the right.
        expect_cell(p, 2, 1, std::vector<std::uint8_t>(g.bits.size(), 0), 7, 0); // a blank in 07h
    }
}

TEST(Pixels, BlinkingCellsLoseTheirForegroundInTheOffPhase) {
    picture p(80, 25);
    // 9Ch is the blink bit 80h, background 1 and foreground 12.
    p.at(5, 3) = {0xDB, 0x9C}; // blinking light red on blue
    const std::vector<std::uint8_t> block(16, 0xff), none(16, 0);
    p.paint({true, true});
    expect_cell(p, 5, 3, block, 12, 1);
    p.paint({false, true});
    expect_cell(p, 5, 3, none, 12, 1);
    EXPECT_TRUE(px::blinks(p.f));
    // No painting comes before the next check, so it passes only if f.cells looks at the picture's
    // own cells and not at a copy.
    p.at(5, 3).attr = 0x1C;
    EXPECT_FALSE(px::blinks(p.f));
}

TEST(Pixels, MousePointerIsTheCellInItsAttributeXor77h) {
    picture p(80, 50);
    p.at(10, 20) = {0xDB, 0x1F}; // white on blue becomes 68h: dark grey on brown
    p.f.mouse_visible = true;
    p.f.mouse_x = 10;
    p.f.mouse_y = 20;
    p.paint();
    expect_cell(p, 10, 20, std::vector<std::uint8_t>(8, 0xff), 8, 6);
    p.f.mouse_visible = false;
    p.paint();
    expect_cell(p, 10, 20, std::vector<std::uint8_t>(8, 0xff), 15, 1);
}

TEST(Pixels, TextCursorIsTwoScanLinesWhenShownAndNothingWhenHidden) {
    picture p(80, 25);
    p.at(3, 4) = {' ', 0x0E};
    p.f.cursor_visible = true;
    p.f.cursor_x = 3;
    p.f.cursor_y = 4;
    std::vector<std::uint8_t> underline(16, 0);
    underline[13] = underline[14] = 0xff;
    p.paint({true, true});
    expect_cell(p, 3, 4, underline, 14, 0);
    p.paint({true, false});
    expect_cell(p, 3, 4, std::vector<std::uint8_t>(16, 0), 14, 0);
    p.f.cursor_visible = false;
    p.paint({true, true});
    expect_cell(p, 3, 4, std::vector<std::uint8_t>(16, 0), 14, 0);
}

TEST(Pixels, BlinkFollowsTheVgaFrameCount) {
    // 70 frames a second: the cursor changes every 8 frames, text every 16.
    struct at {
        std::int64_t ms;
        px::phase p;
    };
    // Eight frames last 114.3 ms, so the cursor goes off between 114 and 115. Text goes off at 16
    // frames, 228.6 ms, as the cursor comes back, and both are on again after 32, 457.1 ms.
    for (const at& a : {at{0, {true, true}}, at{114, {true, true}}, at{115, {true, false}},
                        at{229, {false, true}}, at{458, {true, true}}})
        EXPECT_EQ(px::phase_at(a.ms), a.p) << a.ms << " ms";
}

TEST(Pixels, DrawingOnlyTheChangesGivesTheWholePicture) {
    // Random frames one after another, with the pointer, the cursor, blink
    // and the mode changing: each drawn over the last by its changes must
    // equal it drawn whole, and the area returned must hold every pixel
    // that changed.
    std::mt19937 random(857);
    const std::array<std::pair<int, int>, 3> shapes{{{80, 25}, {40, 25}, {80, 50}}};
    picture before(80, 25), now(80, 25);
    std::vector<std::uint32_t> shown(px::count), whole(px::count);
    px::phase was{};
    before.paint(was);
    shown = before.out;
    for (int step = 0; step < 120; ++step) {
        // Only steps 39, 79 and 119 draw a shape at random; the others use 80 by 25, so a changed
        // mode is left again at the next step.
        const auto [cols, rows] = shapes[step % 40 == 39 ? random() % 3 : 0];
        if (cols != now.cols || rows != now.rows) now = picture(cols, rows);
        for (int k = 0; k < 6; ++k) {
            auto& c = now.at(1 + static_cast<int>(random() % static_cast<unsigned>(cols)),
                             1 + static_cast<int>(random() % static_cast<unsigned>(rows)));
            // The attribute takes any byte, so blinking cells turn up as well.
            c = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
        }
        now.f.mouse_visible = random() % 2 == 0;
        // Pointer and cursor keep to the first three columns, so they often share a cell or stand
        // where the other was a step before.
        now.f.mouse_x = 1 + static_cast<int>(random() % 3);
        now.f.mouse_y = 1 + static_cast<int>(random() % 3);
        now.f.cursor_visible = random() % 2 == 0;
        now.f.cursor_x = 1 + static_cast<int>(random() % 3);
        now.f.cursor_y = 1;
        const px::phase p{random() % 2 == 0, random() % 2 == 0};
        now.f.cols = now.cols;
        now.f.rows = now.rows;
        now.f.cells = now.cells;
        // The assignment before = now copied a frame that looks at now's cells, which this step
        // has just altered; it must look at before's own again, or the changes would be missed.
        before.f.cells = before.cells;
        // Taken before shown is drawn over, to tell below which pixels changed.
        const std::vector<std::uint32_t> old = shown;
        const px::area a = px::paint_changes(now.f, p, before.f, was, shown);
        px::paint(now.f, p, whole);
        for (int y = 0; y < con::picture_height; ++y)
            for (int x = 0; x < con::picture_width; ++x) {
                const auto i = static_cast<std::size_t>(y * con::picture_width + x);
                ASSERT_EQ(shown[i], whole[i]) << "step " << step << " pixel " << x << "," << y;
                const bool inside = x >= a.x0 && x < a.x1 && y >= a.y0 && y < a.y1;
                // The area may be larger than the change, but a pixel outside it must be as it
                // was.
                ASSERT_TRUE(inside || old[i] == shown[i]) << "step " << step << " pixel " << x << "," << y;
            }
        before = now;
        // The next step needs the frame and phase that shown was drawn with, so both move on
        // together.
        was = p;
    }
}

TEST(Pixels, TheAreaDrawnHoldsTheChangedCellsOnly) {
    picture before(80, 50), now(80, 50);
    before.paint();
    now.at(10, 20) = {0xDB, 0x1F};
    now.at(12, 22) = {'A', 0x07};
    now.f.cols = 80;
    now.f.rows = 50;
    now.f.cells = now.cells;
    std::vector<std::uint32_t> out = before.out;
    // Cells (10, 20) and (12, 22) of 8 by 8 pixels: left 9 * 8 = 72, top 19 * 8 = 152, right 12 *
    // 8 = 96, bottom 22 * 8 = 176, the last two exclusive. One rectangle spans both cells.
    EXPECT_EQ(px::paint_changes(now.f, {}, before.f, {}, out), (px::area{72, 152, 96, 176}));
    EXPECT_EQ(px::paint_changes(now.f, {}, now.f, {}, out), px::area{}); // nothing changed
    picture wide(40, 25);
    wide.f.cols = 40;
    wide.f.rows = 25;
    wide.f.cells = wide.cells;
    EXPECT_EQ(px::paint_changes(wide.f, {}, now.f, {}, out), (px::area{0, 0, 640, 400})); // a new mode
}

} // namespace

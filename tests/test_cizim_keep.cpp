// SPDX-License-Identifier: GPL-2.0-or-later
// A drawing kept in a PNG file: the picture and its canvas chunk written
// and read back, the canvas of an opened file over the one the program
// draws at start, the files that are refused (a table of them, by their
// bytes and by what they are on disk), and the save's target checked and
// written: replaced whole, its mode and its link kept.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cizim_support.hpp"
#include "console/terminal/keep.hpp"
#include "packaging/png.hpp"

namespace {

using namespace cizim_test;
using bytes = std::vector<std::uint8_t>;
using console::cell;

constexpr console::canvas_area canvas{13, 9, 67, 40};

std::vector<cell> canvas_cells(const console::screen& s) {
    std::vector<cell> out;
    for (int y = 9; y <= 48; ++y)
        for (int x = 13; x <= 79; ++x) out.push_back(s.at(x, y));
    return out;
}

// A drawing with something in it: a red stroke, a big yellow block, and a
// black cell painted while the menu's blue was the background.
const console::screen& drawing() {
    static const console::screen s = [] {
        script sc;
        sc.click(7, 15).stroke({{20, 12}, {21, 12}, {22, 13}});
        sc.click(7, 25).click(3, 41).click(40, 30).click(9, 41);
        sc.click(3, 27).click(3, 1).click(60, 45);
        return sc.run().screen;
    }();
    return s;
}

// --- chunks and PNG bytes --------------------------------------------------------

std::uint32_t be32(const bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24U | std::uint32_t{b[at + 1]} << 16U | std::uint32_t{b[at + 2]} << 8U |
           b[at + 3];
}

void put_be32(bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk as PNG lays it out, its CRC right.
bytes chunk(std::string_view type, const bytes& data) {
    bytes out;
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    bytes typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put_be32(out, png::crc32(typed));
    return out;
}

// `extra` inserted right after the IHDR chunk (8 bytes of signature, 25 of IHDR).
bytes with_chunk(bytes png, const bytes& extra) {
    png.insert(png.begin() + 33, extra.begin(), extra.end());
    return png;
}

// Where our chunk starts in a PNG, or npos.
std::size_t find_chunk(const bytes& png) {
    for (std::size_t at = 8; at + 8 <= png.size(); at += 12 + be32(png, at))
        if (std::equal(console::keep::chunk_type.begin(), console::keep::chunk_type.end(),
                       png.begin() + at + 4))
            return at;
    return std::string::npos;
}

// Another program's picture of the same size, one colour.
bytes other_png(int width = 640, int height = 400) {
    png::image img{width, height, std::vector<std::uint32_t>(std::size_t(width) * height, 0xFF0000FFU)};
    return png::encode(img);
}

bytes good_chunk() { return console::keep::chunk_of(drawing(), canvas); }

TEST(KeptDrawing, TheScreenAndItsCanvasComeBackFromThePng) {
    const bytes png = console::keep::encode(drawing(), canvas);
    ASSERT_GT(png.size(), 33U);
    EXPECT_EQ(be32(png, 16), 640U);
    EXPECT_EQ(be32(png, 20), 400U);
    const std::size_t at = find_chunk(png);
    ASSERT_NE(at, std::string::npos) << "no canvas chunk";
    EXPECT_EQ(be32(png, at), 3U + 2U * 67U * 40U);
    // The same screen gives the same bytes.
    EXPECT_EQ(console::keep::encode(drawing(), canvas), png);

    const auto cells = console::keep::decode(png, canvas);
    ASSERT_TRUE(cells.has_value());
    EXPECT_EQ(*cells, canvas_cells(drawing()));
    // What was painted is in it: red, yellow, and black on the menu's blue.
    EXPECT_EQ((*cells)[(21 - 13) + (12 - 9) * 67].attr, 0x04);
    EXPECT_EQ((*cells)[(40 - 13) + (30 - 9) * 67].attr, 0x0E);
    EXPECT_EQ((*cells)[(60 - 13) + (45 - 9) * 67].attr, 0x10);
    EXPECT_EQ((*cells)[0].attr, 0x0F);
}

// A file is ours by its chunk, whatever its pixels: another program's PNG
// of the screen's size carrying a good chunk is taken.
TEST(KeptDrawing, AnyPngOfTheScreenSizeWithAGoodChunkIsTaken) {
    const auto cells = console::keep::decode(with_chunk(other_png(), chunk("ciZM", good_chunk())), canvas);
    ASSERT_TRUE(cells.has_value());
    EXPECT_EQ(*cells, canvas_cells(drawing()));
}

TEST(KeptDrawing, FilesThatAreNotOursAreRefused) {
    const bytes ours = console::keep::encode(drawing(), canvas);
    const auto changed = [&](std::size_t at, std::uint8_t v) {
        bytes c = good_chunk();
        c[at] = v;
        return with_chunk(other_png(), chunk("ciZM", c));
    };
    bytes short_chunk = good_chunk();
    short_chunk.pop_back();
    bytes bad_crc = ours;
    bad_crc[find_chunk(ours) + 8 + 100] ^= 0x55;
    const struct {
        const char* name;
        bytes file;
    } cases[] = {
        {"empty", {}},
        {"text", bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
        {"the signature alone", bytes(ours.begin(), ours.begin() + 8)},
        {"another program's PNG", other_png()},
        {"cut in its IHDR", bytes(ours.begin(), ours.begin() + 20)},
        {"cut in its chunk", bytes(ours.begin(), ours.begin() + static_cast<long>(find_chunk(ours)) + 40)},
        {"cut in the image data", bytes(ours.begin(), ours.begin() + static_cast<long>(ours.size()) / 2)},
        {"cut before IEND", bytes(ours.begin(), ours.end() - 12)},
        {"chunk's CRC wrong", bad_crc},
        {"a chunk, but 16x16 pixels", with_chunk(other_png(16, 16), chunk("ciZM", good_chunk()))},
        {"a chunk, but 640x401 pixels", with_chunk(other_png(640, 401), chunk("ciZM", good_chunk()))},
        {"chunk of another version", changed(0, 2)},
        {"chunk of another width", changed(1, 66)},
        {"chunk of another height", changed(2, 41)},
        {"chunk one byte short", with_chunk(other_png(), chunk("ciZM", short_chunk))},
        {"a cell that is no block", changed(3, 'A')},
        {"a blinking cell", changed(4, 0x8F)},
        {"the chunk twice",
         with_chunk(with_chunk(other_png(), chunk("ciZM", good_chunk())), chunk("ciZM", good_chunk()))},
        {"an unknown critical chunk", with_chunk(ours, chunk("QUUX", {1, 2, 3}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(console::keep::decode(c.file, canvas).has_value());
    }
}

// --- the opened canvas at start ---------------------------------------------------

std::vector<cell> opened_cells;

void cizim_opened() {
    console::active().opened = console::session::opened_canvas{canvas, opened_cells};
    cizim::main();
}

TEST(KeptDrawing, AnOpenedCanvasIsWhatTheProgramStartsWith) {
    opened_cells = canvas_cells(drawing());
    script sc;
    sc.click(40, 20); // black, the start's colour, over the yellow block
    console::screen s;
    console::run(sc.host, cizim_opened, [&](console::session& session) { s = session.model; });

    std::vector<cell> expected = opened_cells;
    expected[(40 - 13) + (20 - 9) * 67] = {219, 0x00};
    EXPECT_EQ(canvas_cells(s), expected);
    // Outside the canvas everything is as on a fresh start, the frame too.
    const console::screen fresh = script().run().screen;
    for (int y = 1; y <= 50; ++y)
        for (int x = 1; x <= 80; ++x)
            if (x < 13 || x > 79 || y < 9 || y > 48) {
                EXPECT_EQ(s.at(x, y), fresh.at(x, y)) << x << "," << y;
            }
    EXPECT_EQ(s.attribute(), 0x00) << "painting in black from the start";
}

TEST(KeptDrawing, NewClearsAnOpenedCanvasAsAny) {
    opened_cells = canvas_cells(drawing());
    script sc;
    sc.click(3, 1).click(5, 4); // the menu, then Yeni
    console::screen s;
    console::run(sc.host, cizim_opened, [&](console::session& session) { s = session.model; });
    EXPECT_EQ(canvas_cells(s), std::vector<cell>(67 * 40, cell{219, 0x0F}));
}

// --- files on disk ------------------------------------------------------------------

class Files : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        std::string t = (std::getenv("TMPDIR") != nullptr ? std::string(std::getenv("TMPDIR")) : "/tmp") +
                        "/cizim-keep.XXXXXX";
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        dir = t;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const bytes& b) const {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    bytes read(const std::string& name) const {
        std::ifstream f(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    long entries() const {
        return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
    }
};

TEST_F(Files, WhatIsOpenedAndWhatIsRefused) {
    write("ours.png", console::keep::encode(drawing(), canvas));
    write("other.png", other_png());
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(path("folder").c_str(), 0700), 0);
    // Too large: a good start, then a hole up past the limit.
    write("large.png", console::keep::encode(drawing(), canvas));
    ASSERT_EQ(::truncate(path("large.png").c_str(), console::keep::largest_file + 1), 0);
    const struct {
        const char* name;
        bool taken;
        int error;
    } cases[] = {
        {"ours.png", true, 0},   {"other.png", false, 0},   {"fifo", false, 0},
        {"large.png", false, 0}, {"folder", false, EISDIR}, {"missing.png", false, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const console::keep::opened o = console::keep::open_picture(path(c.name), canvas);
        EXPECT_EQ(o.cells.has_value(), c.taken);
        EXPECT_EQ(o.error, c.error);
    }
}

TEST_F(Files, ASaveReplacesTheFileWholeAndKeepsItsModeAndLink) {
    // A new file takes the mode the umask gives; nothing else is left.
    const mode_t old_mask = ::umask(022);
    const console::keep::checked fresh = console::keep::check_target(path("new.png"));
    ::umask(old_mask);
    ASSERT_EQ(fresh.error, 0);
    EXPECT_EQ(fresh.where.mode, 0644U);
    EXPECT_EQ(entries(), 0) << "the check's temporary file was left behind";
    ASSERT_EQ(console::keep::save(fresh.where, drawing(), canvas), 0);
    EXPECT_EQ(console::keep::decode(read("new.png"), canvas), canvas_cells(drawing()));

    // An old file is replaced, its mode kept; through a link, the link stays.
    write("old.png", {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(path("old.png").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("old.png", path("link.png").c_str()), 0);
    const console::keep::checked linked = console::keep::check_target(path("link.png"));
    ASSERT_EQ(linked.error, 0);
    EXPECT_EQ(linked.where.mode, 0600U);
    ASSERT_EQ(console::keep::save(linked.where, drawing(), canvas), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(path("link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(path("old.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777U, 0600U);
    EXPECT_TRUE(console::keep::decode(read("old.png"), canvas).has_value());
}

TEST_F(Files, TargetsThatCannotTakeASave) {
    ASSERT_EQ(::mkdir(path("folder").c_str(), 0700), 0);
    const struct {
        std::string target;
        int error;
    } cases[] = {
        {path("folder"), EISDIR},
        {"/dev/null", EINVAL},
        {path("no-such-folder/x.png"), ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(console::keep::check_target(c.target).error, c.error);
    }
    // A folder that goes away after the check: the save fails, said by its error.
    ASSERT_EQ(::mkdir(path("gone").c_str(), 0700), 0);
    const console::keep::checked c = console::keep::check_target(path("gone/x.png"));
    ASSERT_EQ(c.error, 0);
    ASSERT_EQ(::rmdir(path("gone").c_str()), 0);
    EXPECT_EQ(console::keep::save(c.where, drawing(), canvas), ENOENT);
}

} // namespace

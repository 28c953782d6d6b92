// SPDX-License-Identifier: GPL-2.0-or-later
// icon PROGRAM DIR: runs the program's own code headless to one of its
// screens, draws that screen as a VGA does (the pixel renderer, in the
// code page's own font) and writes a square piece of the picture as the
// program's desktop icons: DIR/PROGRAM.svg, one square a pixel, and
// DIR/PROGRAM-N.png for each size N of the icon theme. The build makes the
// installed icons with it.
//
// icon PROGRAM --screen FILE.png writes the whole 640x400 screen instead,
// for choosing the piece.
#include <array>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/headless/host.hpp"
#include "console/pixels/pixels.hpp"
#include "packaging/png.hpp"

namespace reelmatik {
void ekran();
void makinaciz();
void menu();
void sayibul();
} // namespace reelmatik
namespace cizim {
void main();
} // namespace cizim

namespace {

// --- the screens ---------------------------------------------------------------

// The play screen with the reels stopped on three hearts.
void play_and_spin() {
    reelmatik::ekran();
    reelmatik::makinaciz();
    reelmatik::menu();
    reelmatik::sayibul();
}
console::screen reelmatik_screen() {
    console::headless_host::options o;
    o.wall_start = (std::int64_t{25'000} << 16) + 178; // a clock whose seed draws 3, 3, 3
    console::headless_host h(o);
    h.input_at(60'000, "x"); // the key after the result: the script ends at the next wait
    console::screen end;
    console::run(h, play_and_spin, [&](console::session& s) { end = s.model; });
    return end;
}

// The drawing screen's palette beside the canvas, with a red line and a blue
// stamp of the big brush painted on it.
void press(console::headless_host& h, std::uint64_t pass, int col, int row, bool drag = false) {
    h.input_after_call(3, pass,
                       drag ? console::term::sgr_move(col, row, 0) : console::term::sgr_press(0, col, row));
}
void release(console::headless_host& h, std::uint64_t pass, int col, int row) {
    h.input_after_call(3, pass, console::term::sgr_release(0, col, row));
}
console::screen cizim_screen() {
    console::headless_host h;
    std::uint64_t pass = 0;
    const auto click = [&](int col, int row) { press(h, ++pass, col, row), release(h, ++pass, col, row); };
    click(7, 15); // red
    for (int i = 0; i < 9; ++i) press(h, ++pass, 14 + i, 12 + i, i > 0);
    release(h, ++pass, 22, 20);
    click(3, 13); // blue
    click(3, 41); // the big brush
    click(19, 26);
    console::screen end;
    console::run(h, cizim::main, [&](console::session& s) { end = s.model; });
    return end;
}

// --- the picture ------------------------------------------------------------------

png::image picture(const console::screen& s) {
    console::frame f;
    f.cols = s.cols();
    f.rows = s.rows();
    f.cells = s.cells();
    png::image out{console::picture_width, console::picture_height,
                   std::vector<std::uint32_t>(console::pixels::count)};
    console::pixels::paint(f, {}, out.pixels);
    return out;
}

// The square of `side` pixels whose top left corner is (x0, y0).
png::image crop(const png::image& p, int x0, int y0, int side) {
    png::image out{side, side, {}};
    for (int y = y0; y < y0 + side; ++y)
        for (int x = x0; x < x0 + side; ++x) out.pixels.push_back(p.pixels[std::size_t(y * p.width + x)]);
    return out;
}

// The square drawn at another size, each new pixel the mean of the old ones
// it covers, weighted by how much of each it covers. All in whole numbers:
// old pixel i spans [i*n, (i+1)*n), new pixel o spans [o*side, (o+1)*side).
png::image resized(const png::image& p, int n) {
    const int side = p.width;
    assert(side > 0 && n > 0);
    png::image out{n, n, {}};
    const auto overlap = [&](int o, int i) {
        return std::max(0, std::min((o + 1) * side, (i + 1) * n) - std::max(o * side, i * n));
    };
    for (int oy = 0; oy < n; ++oy)
        for (int ox = 0; ox < n; ++ox) {
            std::array<std::int64_t, 3> sum{};
            for (int y = oy * side / n; y < side && y * n < (oy + 1) * side; ++y)
                for (int x = ox * side / n; x < side && x * n < (ox + 1) * side; ++x) {
                    const std::int64_t w = std::int64_t{overlap(ox, x)} * overlap(oy, y);
                    const std::uint32_t c = p.pixels[std::size_t(y * side + x)];
                    for (unsigned k = 0; k < 3; ++k) sum[k] += w * ((c >> (8U * k)) & 0xFFU);
                }
            const std::int64_t total = std::int64_t{side} * side;
            const auto mean = [&](unsigned k) { return int((sum[k] + total / 2) / total); };
            out.pixels.push_back(console::pixels::rgba(mean(0), mean(1), mean(2)));
        }
    return out;
}

// --- the SVG ---------------------------------------------------------------------

std::string colour(std::uint32_t c) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "#%02X%02X%02X", c & 0xFFU, (c >> 8U) & 0xFFU,
                  (c >> 16U) & 0xFFU);
    return text.data();
}

// Each colour as one path of rectangles: a run of equal pixels along a row,
// grown downwards while the rows below hold the same run. The colour that
// covers most of the square is the background and gets no path.
std::string svg(const png::image& p) {
    const int side = p.width;
    const auto at = [&](int x, int y) { return p.pixels[std::size_t(y * side + x)]; };
    std::map<std::uint32_t, std::size_t> counts;
    for (const std::uint32_t c : p.pixels) ++counts[c];
    std::uint32_t ground = p.pixels.front();
    for (const auto& [c, n] : counts)
        if (n > counts[ground]) ground = c;
    std::map<std::uint32_t, std::string> paths;
    std::vector<bool> done(p.pixels.size());
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::uint32_t c = at(x, y);
            if (done[std::size_t(y * side + x)] || c == ground) continue;
            int w = 1, h = 1;
            while (x + w < side && at(x + w, y) == c && !done[std::size_t(y * side + x + w)]) ++w;
            const auto same_run = [&](int row) {
                for (int i = x; i < x + w; ++i)
                    if (at(i, row) != c || done[std::size_t(row * side + i)]) return false;
                return x + w == side || at(x + w, row) != c;
            };
            while (y + h < side && same_run(y + h) && (x == 0 || at(x - 1, y + h) != c)) ++h;
            for (int j = y; j < y + h; ++j)
                for (int i = x; i < x + w; ++i) done[std::size_t(j * side + i)] = true;
            std::array<char, 64> rect{};
            std::snprintf(rect.data(), rect.size(), "M%d %dh%dv%dh%dz", x, y, w, h, -w);
            paths[c] += rect.data();
        }
    const std::string n = std::to_string(side);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      n + "\" height=\"" + n + "\" viewBox=\"0 0 " + n + ' ' + n +
                      "\" shape-rendering=\"crispEdges\">\n<rect width=\"" + n + "\" height=\"" + n +
                      "\" fill=\"" + colour(ground) + "\"/>\n";
    for (const auto& [c, d] : paths) out += "<path fill=\"" + colour(c) + "\" d=\"" + d + "\"/>\n";
    return out + "</svg>\n";
}

// --- the files -----------------------------------------------------------------

// The piece of each screen that becomes the icon, in pixels of the 640x400
// picture: a square whose side is a power of two, so the theme's sizes of
// 16 to 256 are the piece halved or doubled a whole number of times (48
// is the one size between).
struct program {
    std::string_view name;
    console::screen (*screen)();
    int x0, y0, side;
};
// reelmatik: the machine with its symbol strip, its three reel windows on
// three hearts and the prize, 32 cells by 16 rows of the 8x16 font. cizim:
// the palette's colours beside the canvas with its red line and the blue
// stamp, 16 by 16 cells of the 8x8 font.
constexpr std::array<program, 2> programs = {{
    {"reelmatik", reelmatik_screen, 8 * 8, 16 * 2, 256},
    {"cizim", cizim_screen, 8 * 1, 8 * 10, 128},
}};
constexpr std::array<int, 6> sizes = {16, 32, 48, 64, 128, 256};

bool write(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) std::fprintf(stderr, "icon: could not write %s\n", path.c_str());
    return static_cast<bool>(file);
}
bool write_png(const std::string& path, const png::image& p) {
    const std::vector<std::uint8_t> bytes = png::encode(p);
    return write(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

bool icons(const program& p, const std::string& dir) {
    const png::image piece = crop(picture(p.screen()), p.x0, p.y0, p.side);
    bool ok = write(dir + '/' + std::string(p.name) + ".svg", svg(piece));
    for (const int n : sizes)
        ok = write_png(dir + '/' + std::string(p.name) + '-' + std::to_string(n) + ".png",
                       resized(piece, n)) &&
             ok;
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view name = argc >= 3 ? argv[1] : "";
    for (const program& p : programs) {
        if (p.name != name) continue;
        if (argc == 4 && std::string_view(argv[2]) == "--screen")
            return write_png(argv[3], picture(p.screen())) ? 0 : 1;
        if (argc == 3) return icons(p, argv[2]) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: icon reelmatik|cizim DIR\n       icon reelmatik|cizim --screen FILE.png\n");
    return 2;
}

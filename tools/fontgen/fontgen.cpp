// SPDX-License-Identifier: GPL-2.0-or-later
// Build-time tool: reads uncompressed PSF fonts of code page 857 and writes
// a C++ header with each font's glyph rows as a constexpr table.
//
//   fontgen OUT.hpp NAME FONT.psf [NAME FONT.psf ...]
//
// A font must hold 256 glyphs eight pixels wide in code-page order; where
// its table names a code point for a byte from 80h up, that must be the one
// CP857 puts there, so a font of another code page is refused.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp857.hpp"
#include "tools/fontgen/psf.hpp"

namespace {

std::vector<std::uint8_t> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Why the font cannot serve as the CP857 font, or empty.
std::string refusal(const psf::font& f) {
    if (f.count < 256 || f.width != 8) return "not 256 glyphs 8 pixels wide";
    const auto table = psf::code_points(f);
    for (std::size_t b = 0x80; b < table.size() && b < 256; ++b) {
        if (table[b].empty()) continue;
        bool found = false;
        for (const char32_t c : table[b]) found = found || c == cp857::unicode[b];
        if (!found) return "glyph " + std::to_string(b) + " is not the CP857 character";
    }
    return {};
}

void write_table(std::ostream& out, const std::string& name, const psf::font& f) {
    const auto bytes = f.glyphs.first(static_cast<std::size_t>(256 * f.height));
    out << "inline constexpr int " << name << "_height = " << f.height << ";\n";
    out << "inline constexpr std::array<std::uint8_t, " << bytes.size() << "> " << name << " = {";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out << (i % static_cast<std::size_t>(f.height) == 0 ? "\n   " : "") << ' ' << int{bytes[i]} << ',';
    out << "\n};\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: fontgen OUT.hpp NAME FONT.psf [NAME FONT.psf ...]\n");
        return 2;
    }
    std::ostringstream out;
    out << "// Generated at build time by tools/fontgen from the PSF fonts of Debian's console-data\n"
           "// (GPL-2). One glyph a line, one byte a row, the leftmost pixel in the top bit.\n"
           "#pragma once\n\n#include <array>\n#include <cstdint>\n\nnamespace console::fonts {\n\n";
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::vector<std::uint8_t> bytes = read_file(argv[i + 1]);
        const auto f = psf::parse(bytes);
        const std::string why = f ? refusal(*f) : "not a PSF font";
        if (!why.empty()) {
            std::fprintf(stderr, "fontgen: %s: %s\n", argv[i + 1], why.c_str());
            return 1;
        }
        write_table(out, argv[i], *f);
    }
    out << "\n} // namespace console::fonts\n";
    std::ofstream file(argv[1], std::ios::binary);
    file << out.str();
    return file ? 0 : 1;
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/vt/charset.hpp"

#include <cctype>
#include <string>

#include <iconv.h>

namespace console {

namespace {

// The ASCII stand-ins, sixteen bytes to a line as the code page is printed:
// the control-range symbols (faces, suits, notes, arrows), then 127, then
// the upper half (letters without their marks, symbols by their look; the
// box lines and blocks never come to this table but for a set the
// converter cannot reach at all).
constexpr std::string_view low_stand_ins = " o@HDCS*#o#mfdd*><|!PS-|^v><L-^v";
constexpr char house_stand_in = '^';
constexpr std::string_view high_stand_ins = "CueaaaaceeeiiiAA"
                                            "EaAooouuIOUoLOSs"
                                            "aiounNGg?R-%%!<>"
                                            "###|+AAAc+|++cY+"
                                            "++++-+aA+++++=+*"
                                            "oaEEEEIII++##|I#"
                                            "OsOOoOu#xUUUiy-'"
                                            "-+#%PS/,o\".132# ";
static_assert(low_stand_ins.size() == 32 && high_stand_ins.size() == 128);

bool is_utf8(std::string_view codeset) {
    std::string s;
    for (const char c : codeset)
        if (c != '-' && c != '_') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s == "utf8";
}

// Code pages of the PC's kind have letters at 0x80 to 0x9F; to every other
// terminal those bytes are C1 controls.
bool pc_code_page(std::string_view codeset) {
    return codeset.substr(0, 3) == "IBM" || codeset.substr(0, 2) == "CP";
}

class converter {
public:
    explicit converter(std::string_view codeset)
        : cd_(::iconv_open(std::string(codeset).c_str(), "UTF-32LE")) {}
    ~converter() {
        if (ok()) ::iconv_close(cd_);
    }
    converter(const converter&) = delete;
    converter& operator=(const converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The one byte the set has for `c`, or -1.
    int one_byte(char32_t c) {
        std::array<char, 4> in{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8 & 0xFF),
                               static_cast<char>(c >> 16 & 0xFF), static_cast<char>(c >> 24 & 0xFF)};
        std::array<char, 8> out{};
        char* ip = in.data();
        char* op = out.data();
        std::size_t il = in.size(), ol = out.size();
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        const std::size_t r = ::iconv(cd_, &ip, &il, &op, &ol);
        if (r != 0 || il != 0 || out.size() - ol != 1) return -1;
        return static_cast<unsigned char>(out[0]);
    }

private:
    iconv_t cd_;
};

// A byte a terminal in this set shows as one glyph.
bool printable(int v, bool pc_page) { return v >= 0x20 && v != 0x7F && (v >= 0xA0 || v < 0x80 || pc_page); }

glyph_bytes one(char c, bool line_drawing = false) {
    glyph_bytes g;
    g.bytes[0] = c;
    g.size = 1;
    g.line_drawing = line_drawing;
    return g;
}

glyph_bytes stand_in(std::uint8_t b) {
    if (const char d = line_drawing_stand_in(b); d != 0) return one(d, true);
    if (block(b)) return {};
    return one(ascii_stand_in(b));
}

} // namespace

char ascii_stand_in(std::uint8_t b) {
    if (b < 0x20) return low_stand_ins[b];
    if (b == 0x7F) return house_stand_in;
    if (b < 0x80) return static_cast<char>(b);
    return high_stand_ins[b - 0x80u];
}

char line_drawing_stand_in(std::uint8_t b) {
    switch (b) {
    case 0xB0:
    case 0xB1:
    case 0xB2: return 'a';
    case 0xB3:
    case 0xBA: return 'x';
    case 0xB4:
    case 0xB9: return 'u';
    case 0xBB:
    case 0xBF: return 'k';
    case 0xBC:
    case 0xD9: return 'j';
    case 0xC0:
    case 0xC8: return 'm';
    case 0xC1:
    case 0xCA: return 'v';
    case 0xC2:
    case 0xCB: return 'w';
    case 0xC3:
    case 0xCC: return 't';
    case 0xC4:
    case 0xCD: return 'q';
    case 0xC5:
    case 0xCE: return 'n';
    case 0xC9:
    case 0xDA: return 'l';
    default: return 0;
    }
}

glyph_table glyphs_for(std::string_view codeset) {
    if (is_utf8(codeset)) return utf8_glyphs;
    converter conv(codeset);
    // A set that does not keep ASCII where it is cannot be written at all;
    // its terminal is sent the ASCII stand-ins.
    const bool usable = conv.ok() && conv.one_byte(U'A') == 'A' && conv.one_byte(U'z') == 'z';
    const bool pc_page = pc_code_page(codeset);
    glyph_table t{};
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const char32_t c = cp857::glyph(byte);
        if (c >= 0x20 && c < 0x7F) t[byte] = one(static_cast<char>(c));
        else if (const int v = usable && c >= 0x80 ? conv.one_byte(c) : -1; printable(v, pc_page))
            t[byte] = one(static_cast<char>(v));
        else t[byte] = stand_in(byte);
    }
    return t;
}

std::optional<std::array<std::uint8_t, 128>> keys_of(const glyph_table& t) {
    if (t[0x80].view() == utf8_glyphs[0x80].view()) return std::nullopt;
    std::array<std::uint8_t, 128> keys{};
    bool any = false;
    for (int code = 0x80; code < 0x100; ++code) {
        const glyph_bytes& g = t[static_cast<std::size_t>(code)];
        const auto b = static_cast<unsigned char>(g.bytes[0]);
        if (g.size != 1 || g.line_drawing || b < 0x80 || keys[b - 0x80U] != 0) continue;
        keys[b - 0x80U] = static_cast<std::uint8_t>(code);
        any = true;
    }
    if (!any) return std::nullopt;
    return keys;
}

std::string in_charset(std::string_view utf8, const glyph_table& t) {
    if (t[0x80].view() == utf8_glyphs[0x80].view()) return std::string(utf8);
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = cp857::next_utf8(utf8.data(), utf8.size(), i);
        if (c == 0xFFFFFFFF) {
            out += '?';
            ++i;
            continue;
        }
        const int b = cp857::from_unicode(c);
        const glyph_bytes& g = t[static_cast<std::size_t>(b < 0 ? '?' : b)];
        if (b < 0x80 && b >= 0) out += static_cast<char>(b);
        else if (g.line_drawing || g.size == 0) out += ascii_stand_in(static_cast<std::uint8_t>(b));
        else out += g.view();
    }
    return out;
}

} // namespace console

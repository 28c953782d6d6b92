// SPDX-License-Identifier: GPL-2.0-or-later
#include "emulator.hpp"

#include <vterm.h>

#include "console/cp857.hpp"
#include "console/terminal_palette.hpp"

namespace bench {

namespace {

// Goes by the glyph a code maps to, not by the code, so anything shown as a space counts.
bool blank(std::uint8_t ch) { return cp857::glyph(ch) == U' '; }

// The kind of colour has to match as well as its value: an indexed colour fails at truecolor even
// if it would look the same.
bool same_colour(const VTermColor& got, int pc, console::colour_depth depth) {
    const auto i = static_cast<std::size_t>(pc);
    if (depth == console::colour_depth::truecolor) {
        const console::palette::rgb v = console::palette::vga[i];
        return VTERM_COLOR_IS_RGB(&got) && got.rgb.red == v.r && got.rgb.green == v.g && got.rgb.blue == v.b;
    }
    return VTERM_COLOR_IS_INDEXED(&got) && got.indexed.idx == console::palette::xterm_of[i];
}

std::string where(int x, int y, const char* what) {
    return std::string(what) + " at column " + std::to_string(x) + ", row " + std::to_string(y);
}

} // namespace

emulator::emulator(int cols, int rows) : vt_(vterm_new(rows, cols)), cols_(cols), rows_(rows) {
    vterm_set_utf8(vt_, 1);
    VTermScreen* s = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(s, 1);
    // libvterm wants a reset before its screen is used; the 1 asks for a hard one, which clears it
    // too.
    vterm_screen_reset(s, 1);
}

emulator::~emulator() { vterm_free(vt_); }

// The parser keeps its state between calls, so output has to be fed in the order it was written,
// and a sequence split over two calls still counts as one.
void emulator::feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

// Compares only the area that picture and emulator share, and leaves blinking out of the
// comparison.
std::string emulator::differs(const picture& want, console::colour_depth depth) const {
    VTermScreen* s = vterm_obtain_screen(vt_);
    for (int y = 0; y < want.rows && y < rows_; ++y)
        for (int x = 0; x < want.cols && x < cols_; ++x) {
            const console::cell c = want.cells[static_cast<std::size_t>(y * want.cols + x)];
            VTermScreenCell got{};
            vterm_screen_get_cell(s, VTermPos{y, x}, &got);
            // libvterm gives 0 for a cell that was erased or never written, which looks like a
            // space.
            const char32_t shown = got.chars[0] == 0 ? U' ' : static_cast<char32_t>(got.chars[0]);
            // A full block that does not blink is seen alike as its glyph in
            // its colour or as a blank on that colour (which ours draws).
            if (c.ch == 0xDB && c.attr < 0x80 && (shown == U' ' || shown == U'█')) {
                // For attribute 0x1C either form must show colour 12; background 1 is hidden
                // behind the block and goes unchecked.
                if (!same_colour(shown == U' ' ? got.bg : got.fg, c.attr & 15, depth))
                    return where(x + 1, y + 1, "another block colour");
                continue;
            }
            if (shown != cp857::glyph(c.ch)) return where(x + 1, y + 1, "another glyph");
            // Bit 7 is blink, so the mask drops it: 0x9E has background 1 and foreground 14.
            if (!same_colour(got.bg, c.attr >> 4 & 7, depth))
                return where(x + 1, y + 1, "another background");
            if (!blank(c.ch) && !same_colour(got.fg, c.attr & 15, depth))
                return where(x + 1, y + 1, "another foreground");
        }
    return {};
}

} // namespace bench

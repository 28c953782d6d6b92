// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' and the benchmarks' terminal emulator: one that nobody here
// wrote (libvterm, the one under a well-known editor's terminal), fed what a
// program writes, so that a test can look at the screen a user would see: characters as Unicode,
// colours as RGB or as the palette index the program chose, the cursor and
// the modes the program left set. Its answers to the program's questions and
// the keys and mouse reports it makes for the test come out of `replies`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <vterm.h>

#include "console/cp857.hpp"

namespace testkit {

struct rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const rgb&, const rgb&) = default;
};

// One terminal cell as the emulator holds it.
struct shown_cell {
    char32_t ch = U' '; // 0 in the emulator (never written) reads as a blank
    rgb fg, bg;
    bool fg_default = true, bg_default = true;
    int fg_index = -1, bg_index = -1;          // the palette index, where the colour came as one
    bool fg_direct = false, bg_direct = false; // the colour came as 24-bit RGB
    bool blink = false;
    bool bold = false; // on a terminal of eight colours, a bright foreground
    friend bool operator==(const shown_cell&, const shown_cell&) = default;
};

class emulator {
public:
    // `utf8` false: bytes are 7-bit characters (libvterm takes the high bit
    // off), as a terminal in a locale of another set reads them for ASCII.
    emulator(int cols, int rows, bool utf8 = true) : cols_(cols), rows_(rows) {
        vt_ = vterm_new(rows, cols);
        vterm_set_utf8(vt_, utf8 ? 1 : 0);
        vterm_output_set_callback(vt_, &emulator::on_output, this);
        screen_ = vterm_obtain_screen(vt_);
        static const VTermScreenCallbacks callbacks = {
            nullptr, nullptr, nullptr, &emulator::on_prop, &emulator::on_bell, nullptr, &emulator::on_push,
            nullptr,
        };
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_reset(screen_, 1);
    }
    ~emulator() { vterm_free(vt_); }
    emulator(const emulator&) = delete;
    emulator& operator=(const emulator&) = delete;

    void feed(std::string_view bytes) {
        if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
        vterm_screen_flush_damage(screen_);
    }
    void resize(int cols, int rows) {
        cols_ = cols;
        rows_ = rows;
        vterm_set_size(vt_, rows, cols);
    }
    int cols() const { return cols_; }
    int rows() const { return rows_; }

    // The cell at 1-based terminal column and row.
    shown_cell at(int col, int row) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
        shown_cell s;
        s.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
        s.blink = c.attrs.blink != 0;
        s.bold = c.attrs.bold != 0;
        take_colour(c.fg, s.fg, s.fg_default, s.fg_index, s.fg_direct);
        take_colour(c.bg, s.bg, s.bg_default, s.bg_index, s.bg_direct);
        return s;
    }
    // The characters of terminal row `row` from `col`, `n` cells, as UTF-8.
    std::string text(int col, int row, int n) const {
        std::string s;
        for (int k = 0; k < n; ++k) cp857::append_utf8(s, at(col + k, row).ch);
        return s;
    }
    std::vector<shown_cell> snapshot() const {
        std::vector<shown_cell> v;
        for (int r = 1; r <= rows_; ++r)
            for (int c = 1; c <= cols_; ++c) v.push_back(at(c, r));
        return v;
    }

    // Whether terminal row `row` (1-based) is a DEC double-width line.
    bool double_width(int row) const {
        const VTermLineInfo* i = vterm_state_get_lineinfo(vterm_obtain_state(vt_), row - 1);
        return i != nullptr && i->doublewidth != 0;
    }
    bool cursor_visible() const { return cursor_visible_; }
    int mouse_mode() const { return mouse_mode_; } // VTERM_PROP_MOUSE_*
    int bells() const { return bells_; }
    int scrolled_off() const { return scrolled_off_; } // lines pushed into the scroll-back
    // The colours the emulator would draw new text with now: the default
    // pair after SGR 0.
    bool pen_is_default() const {
        VTermState* st = vterm_obtain_state(vt_);
        VTermValue fg{}, bg{}, blink{}, reverse{}, bold{};
        vterm_state_get_penattr(st, VTERM_ATTR_FOREGROUND, &fg);
        vterm_state_get_penattr(st, VTERM_ATTR_BACKGROUND, &bg);
        vterm_state_get_penattr(st, VTERM_ATTR_BLINK, &blink);
        vterm_state_get_penattr(st, VTERM_ATTR_REVERSE, &reverse);
        vterm_state_get_penattr(st, VTERM_ATTR_BOLD, &bold);
        return VTERM_COLOR_IS_DEFAULT_FG(&fg.color) && VTERM_COLOR_IS_DEFAULT_BG(&bg.color) &&
               !blink.boolean && !reverse.boolean && !bold.boolean;
    }
    // The cursor's 1-based column and row.
    std::pair<int, int> cursor() const {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return {p.col + 1, p.row + 1};
    }

    // What libvterm has no handler for (a control, a control sequence, an
    // OSC or DCS string) goes to `f`'s callbacks of those four.
    void on_unrecognised(const VTermParserCallbacks& f, void* user) {
        vterm_state_set_unrecognised_fallbacks(vterm_obtain_state(vt_), &f, user);
    }

    // What the emulator sends back to the program: answers, keys, mouse.
    std::string replies;
    // Keys and the mouse as the emulator encodes them for the modes the
    // program set. Mouse positions are 1-based terminal cells.
    void key(VTermKey k) { vterm_keyboard_key(vt_, k, VTERM_MOD_NONE); }
    void unichar(char32_t c) { vterm_keyboard_unichar(vt_, static_cast<uint32_t>(c), VTERM_MOD_NONE); }
    void mouse_move(int col, int row) { vterm_mouse_move(vt_, row - 1, col - 1, VTERM_MOD_NONE); }
    void mouse_button(int button, bool pressed) { vterm_mouse_button(vt_, button, pressed, VTERM_MOD_NONE); }

private:
    void take_colour(VTermColor c, rgb& out, bool& is_default, int& index, bool& direct) const {
        is_default = VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c);
        if (VTERM_COLOR_IS_INDEXED(&c)) index = c.indexed.idx;
        direct = VTERM_COLOR_IS_RGB(&c) && !is_default;
        vterm_screen_convert_color_to_rgb(screen_, &c);
        out = {c.rgb.red, c.rgb.green, c.rgb.blue};
    }
    static void on_output(const char* s, size_t len, void* user) {
        static_cast<emulator*>(user)->replies.append(s, len);
    }
    static int on_prop(VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<emulator*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean != 0;
        if (prop == VTERM_PROP_MOUSE) self->mouse_mode_ = val->number;
        return 1;
    }
    static int on_bell(void* user) {
        ++static_cast<emulator*>(user)->bells_;
        return 1;
    }
    static int on_push(int, const VTermScreenCell*, void* user) {
        ++static_cast<emulator*>(user)->scrolled_off_;
        return 1;
    }

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int cols_, rows_;
    bool cursor_visible_ = true;
    int mouse_mode_ = VTERM_PROP_MOUSE_NONE;
    int bells_ = 0;
    int scrolled_off_ = 0;
};

} // namespace testkit

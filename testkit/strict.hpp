// SPDX-License-Identifier: GPL-2.0-or-later
// A strict terminal: the kit's emulator (libvterm) fed the bytes, and a fault
// recorded for every one it would not act on, so that a test fails where a
// real terminal might show something else. libvterm itself reports the
// controls, sequences and strings it has no handler for; what it takes and
// then drops without a word (a parameter of SGR, a mode, an erase it does
// not know, an escape sequence, an unknown character set, a mode after the
// first in a list) is judged here from the sequence as libvterm's own parser
// splits it, by a second parser with nothing behind it. A repeat (REP) must
// follow its glyph at once and end before the last two columns: terminals
// differ on what a repeat after a move repeats, and on whether the glyph
// after one that reaches the margin wraps (libvterm, given a repeat before
// any glyph at all, never returns).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <vterm.h>

#include "console/cp857.hpp"
#include "testkit/emulator.hpp"

namespace testkit {

class strict_terminal {
public:
    strict_terminal(int cols, int rows) : screen_(cols, rows) {
        static const VTermParserCallbacks unhandled = {
            nullptr,
            &strict_terminal::unknown_control,
            nullptr,
            &strict_terminal::unknown_csi,
            &strict_terminal::unknown_osc,
            &strict_terminal::unknown_dcs,
            nullptr,
        };
        screen_.on_unrecognised(unhandled, this);
        reader_ = vterm_new(rows, cols);
        vterm_set_utf8(reader_, 1);
        static const VTermParserCallbacks split = {
            &strict_terminal::read_text,
            &strict_terminal::read_control,
            &strict_terminal::read_escape,
            &strict_terminal::read_csi,
            &strict_terminal::read_string,
            &strict_terminal::read_string,
            nullptr,
        };
        vterm_parser_set_callbacks(reader_, &split, this);
    }
    ~strict_terminal() { vterm_free(reader_); }
    strict_terminal(const strict_terminal&) = delete;
    strict_terminal& operator=(const strict_terminal&) = delete;

    // The bytes go to both parsers a control at a time, the reader first, so
    // that the screen stands as it was before each sequence is judged. A
    // string (OSC, DCS ...) goes whole: libvterm drops one cut between writes.
    void feed(std::string_view bytes) {
        std::size_t from = 0;
        while (from < bytes.size()) {
            const std::size_t to = piece_end(bytes, from);
            piece(bytes.substr(from, to - from));
            from = to;
        }
    }

    const emulator& screen() const { return screen_; }
    // Every fault so far, the first first; a sequence cut off at the end of
    // the bytes fed is one.
    std::vector<std::string> faults() const {
        std::vector<std::string> all = faults_;
        if (open_) all.push_back("a sequence left unfinished");
        return all;
    }

private:
    static std::size_t piece_end(std::string_view bytes, std::size_t from) {
        if (bytes[from] == '\x1b' && from + 1 < bytes.size() &&
            std::string_view("]P_^X").find(bytes[from + 1]) != std::string_view::npos) {
            const std::size_t end = bytes.find_first_of("\a\x1b", from + 2);
            if (end == std::string_view::npos) return bytes.size();
            return bytes[end] == '\a' ? end + 1 : std::min(bytes.size(), end + 2);
        }
        std::size_t to = from + 1;
        while (to < bytes.size() && static_cast<unsigned char>(bytes[to]) >= 0x20) ++to;
        return to;
    }
    void piece(std::string_view p) {
        const bool introduces = static_cast<unsigned char>(p.front()) < 0x20;
        if (introduces) open_ = p.front() == '\x1b', refused_ = false;
        vterm_input_write(reader_, p.data(), p.size());
        if (!refused_) screen_.feed(p);
    }
    void fault(std::string what) { faults_.push_back(std::move(what)); }
    // Anything but text or a repeat ends what a repeat may repeat.
    void other() {
        open_ = false;
        glyph_ = false;
    }

    // --- what libvterm itself leaves alone ------------------------------------
    static strict_terminal& self(void* user) { return *static_cast<strict_terminal*>(user); }
    static int unknown_control(unsigned char c, void* user) {
        self(user).fault("control " + std::to_string(c));
        return 1;
    }
    static int unknown_csi(const char* leader, const long[], int, const char* intermed, char command,
                           void* user) {
        self(user).fault(std::string("CSI ") + (leader ? leader : "") + (intermed ? intermed : "") + command);
        return 1;
    }
    static int unknown_osc(const char* s, size_t n, void* user) {
        self(user).fault("OSC " + std::string(s, n));
        return 1;
    }
    static int unknown_dcs(const char* s, size_t n, void* user) {
        self(user).fault("DCS " + std::string(s, n));
        return 1;
    }

    // --- the reader: what libvterm takes and drops ----------------------------
    static int read_text(const char* s, size_t n, void* user) {
        strict_terminal& t = self(user);
        t.open_ = false;
        t.text(std::string_view(s, n));
        return static_cast<int>(n);
    }
    static int read_control(unsigned char, void* user) {
        self(user).other();
        return 1;
    }
    static int read_string(const char*, size_t, void* user) {
        self(user).other();
        return 1;
    }
    static int read_escape(const char* s, size_t n, void* user) {
        strict_terminal& t = self(user);
        t.other();
        if (!known_escape(std::string_view(s, n))) t.fault("ESC " + std::string(s, n));
        return 1;
    }
    static int read_csi(const char* leader, const long args[], int argc, const char* intermed, char command,
                        void* user) {
        strict_terminal& t = self(user);
        const bool plain = (leader == nullptr || *leader == 0) && (intermed == nullptr || *intermed == 0);
        const std::vector<long> a(args, args + argc);
        if (plain && command == 'b') return t.repeat(a), 1;
        t.other();
        const bool dec = leader != nullptr && std::string_view(leader) == "?";
        const std::string name = std::string("CSI ") + (leader ? leader : "") + command;
        if (plain && command == 'm' && !known_sgr(a)) t.fault(name + " " + listed(a));
        if ((plain || dec) && (command == 'h' || command == 'l') && !known_mode(a, dec))
            t.fault(name + " " + listed(a));
        if ((plain || dec) && command == 'J' && !(a.size() == 1 && (missing(a[0]) || CSI_ARG(a[0]) <= 2)))
            t.fault(name + " " + listed(a));
        return 1;
    }

    // Text as UTF-8, whole characters; a C1 control written as a character
    // is one some terminals obey.
    void text(std::string_view s) {
        carry_.append(s);
        std::size_t i = 0;
        while (i < carry_.size() && whole_at(i)) {
            const char32_t c = cp857::next_utf8(carry_.data(), carry_.size(), i);
            if (c == 0xFFFFFFFF || (c >= 0x80 && c < 0xA0)) fault("text that is not a character");
            glyph_ = true;
        }
        carry_.erase(0, i);
    }
    bool whole_at(std::size_t i) const {
        const auto b = static_cast<unsigned char>(carry_[i]);
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return i + length <= carry_.size();
    }
    void repeat(const std::vector<long>& a) {
        open_ = false;
        const int n = a.empty() || missing(a[0]) ? 1 : std::max(1, static_cast<int>(CSI_ARG(a[0])));
        const auto [col, row] = screen_.cursor();
        const int margin = screen_.double_width(row) ? screen_.cols() / 2 : screen_.cols();
        if (!glyph_) {
            fault("a repeat after no glyph");
            refused_ = true;
        } else if (col + n > margin - 1) {
            fault("a repeat next to the margin");
        }
    }

    static bool missing(long a) { return CSI_ARG_IS_MISSING(a); }
    static std::string listed(const std::vector<long>& a) {
        std::string s;
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (k > 0) s += ';';
            if (!missing(a[k])) s += std::to_string(CSI_ARG(a[k]));
        }
        return s;
    }
    // The escape sequences libvterm's state acts on (those of a letter from
    // @ to _ come to it as C1 controls, judged by libvterm itself).
    static bool known_escape(std::string_view s) {
        constexpr std::array<std::string_view, 18> known = {
            " F", " G", "#3", "#4", "#5", "#6", "#8", "7", "8", "<", "=", ">", "c", "n", "o", "~", "}", "|"};
        if (std::find(known.begin(), known.end(), s) != known.end()) return true;
        // A character set into G0 to G3: the line-drawing set, the British and ASCII.
        return s.size() == 2 && std::string_view("()*+").find(s[0]) != std::string_view::npos &&
               std::string_view("0AB").find(s[1]) != std::string_view::npos;
    }
    // SGR parameters libvterm's pen takes: 38 and 48 with a palette index
    // (5) or an RGB colour (2).
    static bool known_sgr(const std::vector<long>& a) {
        for (std::size_t k = 0; k < a.size(); ++k) {
            const long v = missing(a[k]) ? 0 : CSI_ARG(a[k]);
            if (v == 38 || v == 48) {
                const long form = k + 1 < a.size() ? CSI_ARG(a[k + 1]) : 0;
                const std::size_t n = form == 5 ? 1 : form == 2 ? 3 : 0;
                if (n == 0 || k + 1 + n >= a.size()) return false;
                for (std::size_t j = k + 2; j <= k + 1 + n; ++j)
                    if (missing(a[j]) || CSI_ARG(a[j]) > 255) return false;
                k += 1 + n;
                continue;
            }
            if (!known_sgr_number(v)) return false;
        }
        return true;
    }
    static bool known_sgr_number(long v) {
        return v <= 1 || v == 3 || v == 4 || v == 5 || v == 7 || v == 9 || (v >= 10 && v <= 25 && v != 20) ||
               v == 27 || v == 29 || (v >= 30 && v <= 37) || v == 39 || (v >= 40 && v <= 47) || v == 49 ||
               (v >= 90 && v <= 97) || (v >= 100 && v <= 107);
    }
    // libvterm sets or resets the first mode of a list alone.
    static bool known_mode(const std::vector<long>& a, bool dec) {
        constexpr auto dec_modes = std::to_array<long>(
            {1, 5, 6, 7, 12, 25, 69, 1000, 1002, 1003, 1004, 1005, 1006, 1015, 1047, 1048, 1049, 2004});
        constexpr auto ansi_modes = std::to_array<long>({4, 20});
        if (a.size() != 1 || missing(a[0])) return false;
        const long m = CSI_ARG(a[0]);
        return dec ? std::find(dec_modes.begin(), dec_modes.end(), m) != dec_modes.end()
                   : std::find(ansi_modes.begin(), ansi_modes.end(), m) != ansi_modes.end();
    }

    emulator screen_;
    VTerm* reader_ = nullptr;
    std::vector<std::string> faults_;
    std::string carry_;    // the start of a character whose rest is still to come
    bool glyph_ = false;   // the last thing read was a glyph (or a repeat of one)
    bool open_ = false;    // a sequence is begun and not yet ended
    bool refused_ = false; // the piece being read is kept from the screen
};

} // namespace testkit

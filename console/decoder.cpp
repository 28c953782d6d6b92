// SPDX-License-Identifier: GPL-2.0-or-later
// Terminal input to PC keys, mouse reports and answers: a byte-at-a-time
// state machine over plain characters, UTF-8, control sequences and the
// strings a terminal may answer with. A reply or report it does not know it
// reads to the end and drops, so it never leaks into the game as stray
// keys; a key it does not know is one code, the unknown key.
#include "console/decoder.hpp"

#include <algorithm>
#include <string_view>

#include "console/cp857.hpp"

namespace console {
namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t bel = 0x07;

// Parameters saturate here; no real key, mode or coordinate comes near it.
constexpr int number_limit = 999'999;
// The count of parameters saturates here; only the first few are kept.
constexpr std::size_t max_params = 255;

// One key a terminal sends as a sequence: the bytes between its Esc and its
// final byte leaving out the parameters ("[" CSI, "O" SS3, "[[" the linux
// console's function keys), the final byte, the number before a '~' (0 where
// the final letter alone names the key) and the scan code the PC's getch
// gives after the 0.
struct key_sequence {
    std::string_view lead;
    std::uint8_t final;
    std::uint8_t number;
    std::uint8_t scan;
};

// clang-format off
constexpr auto key_sequences = std::to_array<key_sequence>({
    // Cursor keys and Home/End, normal mode (CSI) and application mode (SS3).
    {"[", 'A', 0, 72}, {"[", 'B', 0, 80}, {"[", 'C', 0, 77}, {"[", 'D', 0, 75},
    {"[", 'H', 0, 71}, {"[", 'F', 0, 79},
    // The keypad's 5, which the PC gives as 0, 76 with Num Lock off: CSI E
    // (xterm), SS3 E (application mode), CSI G (the linux console).
    {"[", 'E', 0, 76}, {"O", 'E', 0, 76}, {"[", 'G', 0, 76},
    {"O", 'A', 0, 72}, {"O", 'B', 0, 80}, {"O", 'C', 0, 77}, {"O", 'D', 0, 75},
    {"O", 'H', 0, 71}, {"O", 'F', 0, 79},
    // rxvt's Shift (CSI) and Ctrl (SS3) arrows, in lower case.
    {"[", 'a', 0, 72}, {"[", 'b', 0, 80}, {"[", 'c', 0, 77}, {"[", 'd', 0, 75},
    {"O", 'a', 0, 72}, {"O", 'b', 0, 80}, {"O", 'c', 0, 77}, {"O", 'd', 0, 75},
    // F1 to F4: SS3 unmodified, CSI 1;m P/Q/S with a modifier held. CSI 1;m R
    // is left out: it cannot be told from a cursor position report.
    {"O", 'P', 0, 59}, {"O", 'Q', 0, 60}, {"O", 'R', 0, 61}, {"O", 'S', 0, 62},
    {"[", 'P', 0, 59}, {"[", 'Q', 0, 60}, {"[", 'S', 0, 62},
    // Shift-Tab, which the PC gives as 0, 15.
    {"[", 'Z', 0, 15},
    // The editing keys; 1 and 4 are Home and End on the linux console and
    // under screen and tmux, 7 and 8 on rxvt.
    {"[", '~', 1, 71}, {"[", '~', 2, 82}, {"[", '~', 3, 83}, {"[", '~', 4, 79},
    {"[", '~', 5, 73}, {"[", '~', 6, 81}, {"[", '~', 7, 71}, {"[", '~', 8, 79},
    // Function keys in the VT220 numbering, with its gaps at 16 and 22.
    {"[", '~', 11, 59}, {"[", '~', 12, 60}, {"[", '~', 13, 61}, {"[", '~', 14, 62},
    {"[", '~', 15, 63}, {"[", '~', 17, 64}, {"[", '~', 18, 65}, {"[", '~', 19, 66},
    {"[", '~', 20, 67}, {"[", '~', 21, 68}, {"[", '~', 23, 133}, {"[", '~', 24, 134},
    // The linux console's F1 to F5.
    {"[[", 'A', 0, 59}, {"[[", 'B', 0, 60}, {"[[", 'C', 0, 61}, {"[[", 'D', 0, 62},
    {"[[", 'E', 0, 63},
});
// clang-format on

// The keypad in application mode (left on by another program, or a
// terminal's setting) sends SS3 and a letter: the keys give what they give
// on the PC's keypad, Enter 13 and the digits and signs as characters.
constexpr std::string_view keypad_finals = "MXjklmnopqrstuvwxy";
constexpr std::string_view keypad_keys = "\r=*+,-./0123456789";
static_assert(keypad_finals.size() == keypad_keys.size());

// The strings a terminal may send after Esc: OSC, DCS, APC, PM and SOS.
constexpr std::string_view string_introducers = "]P_^X";

// The final bytes of what a terminal reports or answers, never of a key:
// the device attributes (c), a status report (n), a cursor position (R), a
// window report (t), the terminal parameters (x), DECRQM's answer (y).
constexpr std::string_view report_finals = "cnRtxy";
// Bracketed paste's start and end, CSI 200 ~ and CSI 201 ~.
constexpr int paste_start = 200, paste_end = 201;
// A key's modifiers, one more than their sum in its second parameter.
constexpr int shift_alt_ctrl_alt = 2, shift_alt_ctrl_ctrl = 4;

// No key's number nor its modifiers come near this: a larger number is no key.
constexpr int max_key_number = 999;

// The PC gives Ctrl-2 (and so Ctrl-Space, Ctrl-@: NUL) as 0, 3.
constexpr std::uint8_t ctrl_two_scan = 3;

// Mouse button numbers of the terminal's reports (left, middle, right) to
// the bits of the PC driver's button word (left 1, right 2, middle 4).
constexpr std::array<std::uint16_t, 3> button_bits = {1, 4, 2};

bool is_control(std::uint8_t byte) { return byte < 0x20 || byte > 0x7E; }

bool key_final(std::uint8_t byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '~';
}

} // namespace

void decoder::feed(std::uint8_t byte, event_sink out) {
    out_ = &out;
    step(byte);
    out_ = nullptr;
}

void decoder::feed(std::span<const std::uint8_t> bytes, event_sink out) {
    out_ = &out;
    for (const std::uint8_t b : bytes) step(b);
    out_ = nullptr;
}

void decoder::step(std::uint8_t byte) {
    switch (phase_) {
    case phase::ground: ground(byte); break;
    case phase::escape: escape(byte); break;
    case phase::sequence: sequence(byte); break;
    case phase::linux_key: linux_key(byte); break;
    case phase::legacy_mouse: legacy_mouse(byte); break;
    case phase::string: string(byte); break;
    case phase::string_escape: string_escape(byte); break;
    case phase::utf8: utf8(byte); break;
    }
}

// Time alone ends the wait, whatever comes after.
void decoder::timeout(event_sink out) {
    out_ = &out;
    if (phase_ == phase::escape) {
        key(27);
    } else if (phase_ == phase::linux_key) {
        typed_after_alt('[', '[');
    } else if (bare_ && (phase_ == phase::sequence || phase_ == phase::string)) {
        introducer_alone();
    }
    phase_ = phase::ground;
    out_ = nullptr;
}

// Esc and an introducer with nothing after it were typed: Alt and [, O, ],
// P, _, ^ or X.
void decoder::introducer_alone() {
    key(27);
    key(phase_ == phase::sequence ? intro_ : string_intro_);
}

bool decoder::pending() const { return phase_ != phase::ground; }

long decoder::timeout_us(bool answer_owed) const {
    switch (phase_) {
    case phase::escape: return answer_owed ? owed_escape_timeout_us : escape_timeout_us;
    case phase::string:
    case phase::string_escape: return answer_owed ? sequence_timeout_us : escape_timeout_us;
    default: return sequence_timeout_us;
    }
}

// The PC's codes are the control bytes themselves (Enter 13, Tab 9, Ctrl-A
// 1, ...) except Backspace, which terminals send as DEL, and NUL (Ctrl-Space,
// Ctrl-@), which the PC gives as Ctrl-2.
void decoder::ground(std::uint8_t byte) {
    if (byte == esc) {
        phase_ = phase::escape;
    } else if (byte >= 0x80 && eight_bit_) {
        eight_bit(byte);
    } else if (byte >= 0x80) {
        utf8_.reset(); // a character cut short by a pause is gone
        utf8(byte);
    } else if (byte == 0) {
        key(0, ctrl_two_scan);
    } else {
        key(byte == 0x7F ? 8 : byte);
    }
}

void decoder::eight_bit(std::uint8_t byte) {
    const std::uint8_t code = (*eight_bit_)[byte - 0x80U];
    key(code != 0 ? code : unknown_key);
}

// Esc followed by a byte that starts nothing is the Esc key, and the byte
// is read afresh.
void decoder::escape(std::uint8_t byte) {
    phase_ = phase::ground;
    if (byte == '[' || byte == 'O') {
        begin_sequence(byte);
    } else if (string_introducers.find(static_cast<char>(byte)) != std::string_view::npos) {
        begin_string(byte);
    } else {
        key(27);
        ground(byte);
    }
}

void decoder::begin_sequence(std::uint8_t intro) {
    phase_ = phase::sequence;
    intro_ = intro;
    marker_ = 0;
    intermediate_ = 0;
    malformed_ = false;
    bare_ = true;
    params_ = {};
    param_count_ = 0;
}

// A control byte inside a sequence means the sequence was cut short: it is
// dropped and the byte read afresh (an Esc starts the next sequence). Right
// after the introducer, it was Alt and the introducer's key.
void decoder::sequence(std::uint8_t byte) {
    if (is_control(byte)) {
        if (bare_) introducer_alone();
        phase_ = phase::ground;
        ground(byte);
        return;
    }
    bare_ = false;
    if (byte >= 0x40) {
        finish(byte);
    } else if (byte >= 0x30) {
        parameter(byte);
    } else {
        malformed_ = malformed_ || intermediate_ != 0; // only one intermediate is known
        intermediate_ = byte;
    }
}

void decoder::parameter(std::uint8_t byte) {
    const bool first = param_count_ == 0 && marker_ == 0 && intermediate_ == 0;
    if (byte >= '<' && first) {
        marker_ = byte;
    } else if (byte == ':' || byte >= '<' || intermediate_ != 0) {
        malformed_ = true; // sub-parameters, a late marker, a parameter after an intermediate
    } else if (byte == ';') {
        param_count_ = std::min(std::max<std::size_t>(param_count_, 1) + 1, max_params);
    } else {
        if (param_count_ == 0) param_count_ = 1;
        if (param_count_ > params_.size()) return; // counted, not kept
        int& p = params_[param_count_ - 1];
        p = std::min(p * 10 + (byte - '0'), number_limit);
    }
}

void decoder::finish(std::uint8_t final) {
    phase_ = phase::ground;
    if (malformed_) return;
    const bool bare = marker_ == 0 && intermediate_ == 0 && param_count_ == 0;
    const std::size_t keypad = keypad_finals.find(static_cast<char>(final));
    if (intro_ == '[' && bare && final == 'M') {
        phase_ = phase::legacy_mouse;
        legacy_len_ = 0;
    } else if (intro_ == '[' && bare && final == '[') {
        phase_ = phase::linux_key;
    } else if (marker_ == '<') {
        sgr_mouse(final);
    } else if ((marker_ == '?' || marker_ == '>') && final == 'c') {
        attributes();
    } else if (marker_ == '?') {
        mode_reply(final);
    } else if (intro_ == 'O' && bare && keypad != std::string_view::npos) {
        key(keypad_keys[keypad], 0);
    } else if (marker_ == 0 && intermediate_ == 0) {
        plain(final);
    }
}

// A sequence with no marker and no intermediate: a key, or a report.
void decoder::plain(std::uint8_t final) {
    const std::string_view lead = intro_ == '[' ? "[" : "O";
    if (intro_ == '[' && final == '~' && params_[0] == 27 && param_count_ == 3) {
        character_key(params_[2], params_[1]); // xterm's modifyOtherKeys: CSI 27 ; modifiers ; code ~
    } else if (intro_ == '[' && final == 'u' && param_count_ <= 2) {
        character_key(params_[0], params_[1]); // CSI code ; modifiers u
    } else if (param_count_ == 0 && key_final(final)) {
        if (!find_key(lead, final)) typed_after_alt(intro_, final);
    } else if (param_count_ <= 2 && key_shaped(final)) {
        if (!find_key(lead, final)) key(unknown_key);
    }
}

// Esc, the introducer and a key no sequence names: Alt and [ (or O), then
// the key.
void decoder::typed_after_alt(std::uint8_t intro, std::uint8_t final) {
    key(27);
    key(intro);
    key(final);
}

// A sequence of a key's shape: a letter or '~' after a key number and its
// modifiers, but for the shapes of reports and answers, bracketed paste's
// marks and numbers no key has.
bool decoder::key_shaped(std::uint8_t final) const {
    if (!key_final(final) || params_[0] > max_key_number || params_[1] > max_key_number) return false;
    if (intro_ == 'O') return true;
    if (report_finals.find(static_cast<char>(final)) != std::string_view::npos) return false;
    return final != '~' || (params_[0] != paste_start && params_[0] != paste_end);
}

// A key with modifiers (CSI 1;5A for Ctrl-Up, CSI 3;2~ for Shift-Del) gives
// the plain key: the PC's getch codes for those combinations are not what
// the programs read, and an arrow should move the highlight however it came.
// SS3 carries no key number, only modifiers. False when the table does not
// know the key.
bool decoder::find_key(std::string_view lead, std::uint8_t final) {
    const int number = lead == "O" ? 0 : params_[0];
    for (const key_sequence& k : key_sequences) {
        const bool same_number = k.number == number || (k.number == 0 && number == 1);
        if (k.lead == lead && k.final == final && same_number) {
            key(0, k.scan);
            return true;
        }
    }
    return false;
}

// A character sent as a number, with its modifiers: Ctrl and a letter is
// its control code, Alt comes first as Esc, as a terminal sends it plainly.
void decoder::character_key(int code_point, int modifiers) {
    const int held = std::max(modifiers - 1, 0);
    if ((held & shift_alt_ctrl_alt) != 0) key(27);
    if (code_point >= 0x40 && code_point < 0x80 && (held & shift_alt_ctrl_ctrl) != 0) {
        const int control = code_point & 0x1F;
        if (control == 0) key(0, ctrl_two_scan); // Ctrl-@, as Ctrl-2 on the PC
        else key(control);
    } else if (code_point == esc) {
        key(27);
    } else if (code_point < 0x80) {
        ground(static_cast<std::uint8_t>(code_point));
    } else {
        const int code = cp857::from_unicode(static_cast<char32_t>(code_point));
        key(code > 0 ? code : unknown_key);
    }
}

// CSI < b ; x ; y M (press or motion) or m (release); x and y count from
// 1, cells from a terminal, pixels from a source that reports in pixels.
void decoder::sgr_mouse(std::uint8_t final) {
    const bool report = final == 'M' || final == 'm';
    if (intro_ != '[' || intermediate_ != 0 || param_count_ != 3 || !report) return;
    if (params_[0] > 0xFF) return; // no button code is this large
    mouse(params_[0], params_[1], params_[2], final == 'm', true);
}

// The device attributes: CSI ? numbers c (primary), CSI > numbers c
// (secondary).
void decoder::attributes() {
    if (intro_ != '[' || intermediate_ != 0) return;
    input_event e;
    e.type = input_event::kind::reply;
    e.reply = marker_ == '?' ? reply_kind::primary_attributes : reply_kind::secondary_attributes;
    e.numbers = std::span<const int>(params_.data(), std::min(param_count_, params_.size()));
    (*out_)(e);
}

// DECRQM's answer, CSI ? mode ; value $ y.
void decoder::mode_reply(std::uint8_t final) {
    if (intro_ != '[' || intermediate_ != '$' || final != 'y' || param_count_ != 2) return;
    input_event e;
    e.type = input_event::kind::reply;
    e.reply = reply_kind::mode;
    e.mode = params_[0];
    e.value = params_[1];
    (*out_)(e);
}

void decoder::linux_key(std::uint8_t byte) {
    phase_ = phase::ground;
    if (is_control(byte)) {
        typed_after_alt('[', '[');
        ground(byte);
    } else if (!find_key("[[", byte)) {
        typed_after_alt('[', '[');
        key(byte);
    }
}

// CSI M Cb Cx Cy: three raw bytes, each 32 above its value, and the
// coordinates count from 1. A byte below that cannot belong: the report was
// cut, it is dropped there, and the byte read afresh (the Esc of the next
// report, say).
void decoder::legacy_mouse(std::uint8_t byte) {
    const std::uint8_t lowest = legacy_len_ == 0 ? 32 : 33;
    if (byte < lowest) {
        phase_ = phase::ground;
        ground(byte);
        return;
    }
    legacy_[legacy_len_++] = byte;
    if (legacy_len_ < legacy_.size()) return;
    phase_ = phase::ground;
    mouse(legacy_[0] - 32, legacy_[1] - 32, legacy_[2] - 32, false, false);
}

// The code's low two bits name the button, 3 none (a legacy release, or
// motion with nothing held). Only a press holds a button and only a release
// lets it go; motion naming no button ends what is held (a lost release),
// and a button it names is not trusted (rxvt-unicode names the left one
// after a release). Wheel, extra buttons and modifiers change nothing held.
void decoder::mouse(int code, int col, int row, bool released, bool sgr) {
    if ((code & (64 | 128)) == 0) {
        const auto button = static_cast<std::size_t>(code & 3);
        const bool motion = (code & 32) != 0;
        if (button == 3) held_ = 0;
        else if (released) held_ = static_cast<std::uint16_t>(held_ & ~button_bits[button]);
        else if (!motion) held_ = static_cast<std::uint16_t>(held_ | button_bits[button]);
    }
    input_event e;
    e.type = input_event::kind::mouse;
    e.col = std::clamp(col, 1, max_coordinate);
    e.row = std::clamp(row, 1, max_coordinate);
    e.sgr = sgr;
    e.buttons = held_;
    (*out_)(e);
}

void decoder::begin_string(std::uint8_t intro) {
    phase_ = phase::string;
    bare_ = true;
    string_intro_ = intro;
    text_len_ = 0;
    text_overflow_ = false;
}

// OSC, DCS, APC, PM and SOS run to BEL or to ST (Esc backslash). No answer
// begins with a control byte: right after the introducer one (an Esc
// too) was typed after Alt and the introducer's key.
void decoder::string(std::uint8_t byte) {
    if (bare_ && byte < 0x20 && byte != bel) {
        introducer_alone();
        phase_ = phase::ground;
        ground(byte);
        return;
    }
    bare_ = false;
    if (byte == bel) {
        finish_string();
    } else if (byte == esc) {
        phase_ = phase::string_escape;
    } else if (string_intro_ == 'P') {
        if (text_len_ < text_.size()) text_[text_len_++] = static_cast<char>(byte);
        else text_overflow_ = true;
    }
}

// An Esc inside a string not followed by the backslash ends the string and
// starts a sequence of its own.
void decoder::string_escape(std::uint8_t byte) {
    if (byte == '\\') finish_string();
    else escape(byte);
}

// The DCS answers: "> |" and the terminal's name and version; a digit,
// then "$ r" and a setting (DECRQSS) or "+ r" and capabilities (XTGETTCAP),
// the digit 1 where the terminal knew what it was asked. Any other string,
// or one longer than kept, is dropped.
void decoder::finish_string() {
    phase_ = phase::ground;
    if (string_intro_ != 'P' || text_overflow_) return;
    const std::string_view t(text_.data(), text_len_);
    if (t.starts_with(">|")) {
        reply(reply_kind::version, 0, t.substr(2));
    } else if (t.size() >= 3 && (t[0] == '0' || t[0] == '1') && t[2] == 'r') {
        const int value = t[0] - '0';
        if (t[1] == '$') reply(reply_kind::status_string, value, t.substr(3));
        else if (t[1] == '+') reply(reply_kind::capability, value, t.substr(3));
    }
}

// A byte that cannot lead (a stray continuation, C0, C1, F5 to FF) is
// swallowed. A byte that cannot go on ends the character unfinished: the
// character is swallowed and the byte read afresh. A finished character
// CP857 lacks was typed all the same: it is the unknown key.
void decoder::utf8(std::uint8_t byte) {
    switch (utf8_.feed(byte)) {
    case cp857::utf8_decoder::result::more: phase_ = phase::utf8; return;
    case cp857::utf8_decoder::result::invalid: phase_ = phase::ground; return;
    case cp857::utf8_decoder::result::broken:
        phase_ = phase::ground;
        ground(byte);
        return;
    case cp857::utf8_decoder::result::done: break;
    }
    phase_ = phase::ground;
    const char32_t c = utf8_.code_point();
    if (c >= 0x80 && c < 0xA0) return; // a C1 control, never typed
    const int code = cp857::from_unicode(c);
    key(code > 0 ? code : unknown_key);
}

void decoder::key(int code, std::uint8_t scan) {
    input_event e;
    e.type = input_event::kind::key;
    e.code = static_cast<std::uint8_t>(code);
    e.scan = scan;
    (*out_)(e);
}

void decoder::reply(reply_kind what, int value, std::string_view text) {
    input_event e;
    e.type = input_event::kind::reply;
    e.reply = what;
    e.value = value;
    e.text = text;
    (*out_)(e);
}

} // namespace console

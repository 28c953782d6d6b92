// SPDX-License-Identifier: GPL-2.0-or-later
// Everything the terminal sends, in one place: keys to PC key codes, mouse
// reports, and the answers to the programs' questions. Bytes come in, and so
// does the news that no byte came for a while; nothing inside reads a clock
// or a file, and each event goes out at once to the caller's sink.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "console/cp857.hpp"

namespace console {

// The answers to the questions a program may ask the terminal.
enum class reply_kind : std::uint8_t {
    mode,                 // DECRQM: CSI ? mode ; value $ y
    primary_attributes,   // DA1: CSI ? numbers c
    secondary_attributes, // DA2: CSI > numbers c
    version,              // XTVERSION: DCS > | text ST
    status_string,        // DECRQSS: DCS value $ r text ST (value 1: valid, 0: not)
    capability,           // XTGETTCAP: DCS value + r text ST (value 1: known, 0: not)
};

struct input_event {
    enum class kind : std::uint8_t { key, mouse, reply };
    kind type = kind::key;
    // key: `code` is what the first getch returns; when it is 0 the key is an
    // extended one and `scan` is what the next getch returns.
    std::uint8_t code = 0;
    std::uint8_t scan = 0;
    // mouse: the two numbers the report carried, from 1 (clamped to
    // 1..max_coordinate), as its source meant them (a cell, a pixel), and
    // `sgr` where it was an SGR report, not the legacy form; and the
    // buttons held after this report, bit 0 left, bit 1 right, bit 2
    // middle. (An event source's mouse events carry the driver's units
    // here, from 0.)
    int col = 1;
    int row = 1;
    bool sgr = false;
    std::uint16_t buttons = 0;
    // reply: which answer; DECRQM's mode and value, the value that leads a
    // DCS answer; the numbers of the device attributes (the first few) and
    // the text of a DCS answer, both good only while the event is handled.
    reply_kind reply = reply_kind::mode;
    int mode = 0;
    int value = 0;
    std::span<const int> numbers{};
    std::string_view text{};
};

// Where the decoder's events go: any callable taking an event, referred to
// and never copied or kept, so that decoding allocates nothing.
class event_sink {
public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, event_sink> &&
             std::is_invocable_v<F&, const input_event&>)
        event_sink(F&& f) // NOLINT(bugprone-forwarding-reference-overload): never a copy
        : target_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* t, const input_event& e) { (*static_cast<std::remove_reference_t<F>*>(t))(e); }) {}
    void operator()(const input_event& e) const { call_(target_, e); }

private:
    void* target_;
    void (*call_)(void*, const input_event&);
};

// The keys of an 8-bit character set (ISO-8859-9, say), in which the
// terminal sends each letter as one byte: for each byte from 80h, its code
// in code page 857, or 0 where the page lacks it.
using byte_keys = std::array<std::uint8_t, 128>;

class decoder {
public:
    static constexpr int max_coordinate = 4096;
    // What getch gives for a key the PC's keyboard never had, or one the
    // code page has no letter for (F13, the Menu key, a CJK character): one
    // code that no program reads as anything but "a key", as Alt and 2, 5,
    // 5 on the PC's keypad gives it (the blank of code 255). Never 0, so
    // never taken as the start of an arrow key.
    static constexpr std::uint8_t unknown_key = 0xFF;
    // How long the next byte is waited for before the bytes so far are taken
    // as they stand. A lone Esc may be the Esc key, so it waits only a
    // moment; once an introducer has come (Esc [, Esc O, a string's, a UTF-8
    // lead byte), the bytes can only be that sequence, cut by a slow link,
    // and its end is waited for as terminal libraries wait.
    static constexpr long escape_timeout_us = 25'000;
    // While an answer is owed an Esc is most likely its first byte, which a
    // slow link may part from the rest: it waits longer before it is a key.
    static constexpr long owed_escape_timeout_us = 100'000;
    static constexpr long sequence_timeout_us = 1'000'000;
    static constexpr std::size_t max_text = 512; // a longer DCS answer is dropped

    // With `eight_bit` the bytes from 80h are the letters of that set, not
    // UTF-8.
    explicit decoder(std::optional<byte_keys> eight_bit = std::nullopt) : eight_bit_(eight_bit) {}

    // Each event is handed to `out` as soon as its last byte is read.
    void feed(std::uint8_t byte, event_sink out);
    void feed(std::span<const std::uint8_t> bytes, event_sink out);
    // No byte came for timeout_us(): a lone Esc becomes key 27, an
    // introducer with nothing after it (Alt and [, ], O, P, ...) Esc and its
    // byte, any other unfinished sequence is dropped, and what follows is
    // read afresh.
    void timeout(event_sink out);
    bool pending() const; // a sequence is unfinished and waits for more bytes
    // The mouse buttons count as up until a report presses one again.
    void let_go() { held_ = 0; }
    // How long the unfinished sequence waits for its next byte. A string
    // (OSC, DCS, ...) is only ever an answer: with no answer owed, Esc and
    // the letter that opens one are a key and a letter typed, which must
    // not swallow the keys after them for long; a lone Esc waits longer only
    // while an answer is owed.
    long timeout_us(bool answer_owed) const;

private:
    // What the bytes so far have started.
    enum class phase : std::uint8_t {
        ground,
        escape,
        sequence,
        linux_key,
        legacy_mouse,
        string,
        string_escape,
        utf8
    };

    void step(std::uint8_t byte);
    void ground(std::uint8_t byte);
    void escape(std::uint8_t byte);
    void begin_sequence(std::uint8_t intro);
    void sequence(std::uint8_t byte);
    void parameter(std::uint8_t byte);
    void finish(std::uint8_t final);
    void plain(std::uint8_t final);
    bool find_key(std::string_view lead, std::uint8_t final);
    void typed_after_alt(std::uint8_t intro, std::uint8_t final);
    bool key_shaped(std::uint8_t final) const;
    void character_key(int code_point, int modifiers);
    void introducer_alone();
    void eight_bit(std::uint8_t byte);
    void sgr_mouse(std::uint8_t final);
    void attributes();
    void mode_reply(std::uint8_t final);
    void linux_key(std::uint8_t byte);
    void legacy_mouse(std::uint8_t byte);
    void mouse(int code, int col, int row, bool released, bool sgr);
    void begin_string(std::uint8_t intro);
    void string(std::uint8_t byte);
    void string_escape(std::uint8_t byte);
    void finish_string();
    void utf8(std::uint8_t byte);
    void key(int code, std::uint8_t scan = 0);
    void reply(reply_kind what, int value, std::string_view text = {});

    phase phase_ = phase::ground;
    const event_sink* out_ = nullptr; // where the events of this feed go

    // The control sequence being read. Numbers are kept as they come, with
    // saturation, so no length of input grows anything: parameters past the
    // first few are counted, not kept.
    std::uint8_t intro_ = '[';      // after the Esc: '[' (CSI) or 'O' (SS3)
    std::uint8_t marker_ = 0;       // a private marker: '<', '=', '>' or '?'
    std::uint8_t intermediate_ = 0; // one byte from 0x20 to 0x2F
    bool malformed_ = false;
    bool bare_ = true; // nothing came after the introducer yet
    std::array<int, 4> params_{};
    std::size_t param_count_ = 0;

    std::array<std::uint8_t, 3> legacy_{}; // Cb Cx Cy of a legacy mouse report
    std::size_t legacy_len_ = 0;

    // The string being read (OSC, DCS, APC, PM, SOS); only a DCS's text is
    // kept, up to max_text bytes.
    std::uint8_t string_intro_ = 0;
    std::array<char, max_text> text_{};
    std::size_t text_len_ = 0;
    bool text_overflow_ = false;

    cp857::utf8_decoder utf8_;

    std::uint16_t held_ = 0; // the mouse buttons the terminal last said were held
    std::optional<byte_keys> eight_bit_;
};

} // namespace console

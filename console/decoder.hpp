// SPDX-License-Identifier: GPL-2.0-or-later
// Terminal input to PC keys and mouse reports. Bytes come in one at a time,
// and so does the news that no byte came for a while; nothing inside reads a
// clock or a file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

struct input_event {
    enum class kind : std::uint8_t { key, mouse, reply };
    kind type = kind::key;
    // key: `code` is what the first getch returns; when it is 0 the key is an
    // extended one and `scan` is what the next getch returns.
    std::uint8_t code = 0;
    std::uint8_t scan = 0;
    // mouse: the 1-based terminal cell (clamped to 1..max_coordinate) and the
    // buttons held after this report, bit 0 left, bit 1 right, bit 2 middle.
    int col = 1;
    int row = 1;
    std::uint16_t buttons = 0;
    // reply: a DECRQM answer, "CSI ? mode ; value $ y".
    int mode = 0;
    int value = 0;
};

class decoder {
public:
    static constexpr int max_coordinate = 4096;
    static constexpr long escape_timeout_us = 25'000; // a lone Esc, told from a sequence

    void feed(std::uint8_t byte);
    // No byte came for escape_timeout_us: a lone Esc becomes key 27, any
    // other unfinished sequence is dropped.
    void timeout();
    bool pending() const;        // a sequence is unfinished and waits for more bytes
    bool next(input_event& out); // takes the oldest decoded event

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

    void ground(std::uint8_t byte);
    void escape(std::uint8_t byte);
    void begin_sequence(std::uint8_t intro);
    void sequence(std::uint8_t byte);
    void parameter(std::uint8_t byte);
    void finish(std::uint8_t final);
    void find_key(std::string_view lead, std::uint8_t final);
    void sgr_mouse(std::uint8_t final);
    void reply(std::uint8_t final);
    void linux_key(std::uint8_t byte);
    void legacy_mouse(std::uint8_t byte);
    void mouse(int code, int col, int row, bool released);
    void string(std::uint8_t byte);
    void string_escape(std::uint8_t byte);
    void utf8_start(std::uint8_t byte);
    void utf8(std::uint8_t byte);
    void key(int code, std::uint8_t scan = 0);
    void push(const input_event& e);

    phase phase_ = phase::ground;

    // The control sequence being read. Numbers are kept as they come, with
    // saturation, so no length of input grows anything: a sequence with more
    // parameters than fit is read to its final byte and dropped.
    std::uint8_t intro_ = '[';      // after the Esc: '[' (CSI) or 'O' (SS3)
    std::uint8_t marker_ = 0;       // a private marker: '<', '=', '>' or '?'
    std::uint8_t intermediate_ = 0; // one byte from 0x20 to 0x2F
    bool malformed_ = false;
    std::array<int, 4> params_{};
    std::size_t param_count_ = 0;

    std::array<std::uint8_t, 3> legacy_{}; // Cb Cx Cy of a legacy mouse report
    std::size_t legacy_len_ = 0;

    int utf8_need_ = 0; // continuation bytes still to come
    char32_t utf8_cp_ = 0;
    std::uint8_t utf8_low_ = 0x80; // the range the next continuation byte must fall in
    std::uint8_t utf8_high_ = 0xBF;

    // Decoded events waiting for next(); when full, new ones are dropped.
    std::array<input_event, 64> out_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::uint16_t held_ = 0; // the mouse buttons the terminal last said were held
};

} // namespace console

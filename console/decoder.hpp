// Terminal input to PC keys and mouse reports. Bytes come in one at a time,
// and so does the news that no byte came for a while; nothing inside reads a
// clock or a file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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
    bool pending() const; // a sequence is unfinished and waits for more bytes
    bool next(input_event& out); // takes the oldest decoded event

private:
    // Filled in by the decoder's implementation.
    struct state;
    std::array<std::uint8_t, 64> buf_{};
    std::size_t len_ = 0;
    std::array<input_event, 8> out_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::uint16_t held_ = 0;
    int utf8_need_ = 0;
    char32_t utf8_cp_ = 0;
    int mode_ = 0;
};

} // namespace console

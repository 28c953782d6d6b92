// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the input decoder and aborts on any event that is
// not a PC key, a mouse report on the screen or a bounded reply. A lone 0xFF
// stands for a pause (no byte for the decoder's timeout_us); 0xFF 0xFF is the byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/decoder.hpp"
#include "testkit/keys.hpp"

namespace {

using console::decoder;
using console::input_event;

bool valid(const input_event& e) {
    const auto on_screen = [](int v) { return v >= 1 && v <= decoder::max_coordinate; };
    switch (e.type) {
    case input_event::kind::key: return testkit::valid_key(e.code, e.scan);
    case input_event::kind::mouse: return on_screen(e.col) && on_screen(e.row) && e.buttons <= 7;
    case input_event::kind::reply:
        return e.mode >= 0 && e.value >= 0 && e.numbers.size() <= 4 && e.text.size() <= decoder::max_text;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    decoder d;
    const auto check = [](const input_event& e) {
        if (!valid(e)) std::abort();
    };
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && (i + 1 == size || data[i + 1] != 0xFF)) {
            d.timeout(check);
            if (d.pending()) std::abort();
        } else {
            i += data[i] == 0xFF ? 1 : 0;
            d.feed(data[i], check);
        }
    }
    return 0;
}

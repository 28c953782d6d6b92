// SPDX-License-Identifier: GPL-2.0-or-later
// Where a frame cut part way may be ended: the end of the element the cut
// fell in, for every kind of element the host writes.
#include <gtest/gtest.h>

#include <string_view>

#include "console/vt/element_end.hpp"

namespace {

using console::element_end;
using namespace std::string_view_literals;

TEST(ElementEnd, ACutEndsAtTheEndOfItsElement) {
    struct cut_case {
        std::string_view bytes;
        std::size_t at, end;
    };
    constexpr cut_case cases[] = {
        {"ab"sv, 1, 1},                       // between two characters
        {"a\x1b[38;5;12mb"sv, 2, 11},         // inside a colour
        {"a\x1b[38;5;12mb"sv, 1, 1},          // at its start
        {"a\x1b[38;5;12mb"sv, 11, 11},        // right after it
        {"\x1b[?1000$p\x1b[c"sv, 5, 9},       // a question with an intermediate
        {"\xe2\x96\x88\xe2\x96\x88"sv, 1, 3}, // inside a full block
        {"\xe2\x96\x88\xe2\x96\x88"sv, 5, 6}, // the second one's last byte
        {"\x1bP$qm\x1b\\x"sv, 3, 7},          // a control string to its ST
        {"\x1b]0;t\x07x"sv, 2, 6},            // one ended by BEL
        {"\x1b"
         "7x"sv,
         1, 2},                        // a two-byte escape
        {"\x1b[12;4"sv, 3, 6},         // unfinished: the whole
        {"\x1b[12;4Hz\x1b[K"sv, 0, 0}, // nothing written yet
    };
    for (const cut_case& c : cases) EXPECT_EQ(element_end(c.bytes, c.at), c.end) << c.at;
    static_assert(element_end("\x1b[0m"sv, 2) == 4, "usable at compile time");
}

} // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// The kit's strict terminal: what it refuses, what it takes, and that the
// modes it knows are the ones libvterm itself reports knowing.
#include "testkit/strict.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct strict_case {
    const char* what;
    std::vector<std::string> pieces; // fed one after another
    std::string fault;               // the first fault; empty: none
};

const strict_case cases[] = {
    {"text, moves, colours and erases", {"\x1b[5;10H\x1b[0;5;93;44mx\x1b[K\r\n\b\x1b[2J\x1b[3X\a"}, ""},
    {"colours of 256 and of 24 bits", {"\x1b[38;5;227;48;2;0;0;170mx"}, ""},
    {"a character split between two reads", {"\xc3", "\x87"}, ""},
    {"a sequence split between two reads", {"\x1b[5;", "10H"}, ""},
    {"a double-width line, the line-drawing set", {"\x1b#6\x1b(0q\x1b(B"}, ""},
    {"a repeat right after its glyph", {"ab\x1b[5b\x1b[2b"}, ""},
    {"a control libvterm has no handler for", {"\x01"}, "control 1"},
    {"a control sequence libvterm has no handler for", {"\x1b[8;25;80t"}, "CSI t"},
    {"an OSC string", {"\x1b]52;c;eA==\a"}, "OSC 52;c;eA=="},
    {"a DCS string", {"\x1bPq#0;2;0;0;0\x1b\\"}, "DCS q#0;2;0;0;0"},
    {"a title, which libvterm takes", {"\x1b]2;reelmatik\a"}, ""},
    {"an SGR parameter libvterm drops", {"\x1b[;58mx"}, "CSI m ;58"},
    {"a palette index beyond 255", {"\x1b[38;5;300mx"}, "CSI m 38;5;300"},
    {"a 24-bit colour short of a value", {"\x1b[48;2;1;2mx"}, "CSI m 48;2;1;2"},
    {"a mode libvterm does not know", {"\x1b[?2026h"}, "CSI ?h 2026"},
    {"a second mode in a list", {"\x1b[?25;1000l"}, "CSI ?l 25;1000"},
    {"an erase of the scroll-back", {"\x1b[3J"}, "CSI J 3"},
    {"an escape sequence libvterm drops", {"\x1b#9"}, "ESC #9"},
    {"a character set libvterm does not have", {"\x1b(Q"}, "ESC (Q"},
    {"a C1 control written as a character", {"\xc2\x9b"}, "text that is not a character"},
    {"a repeat before any glyph", {"\x1b[5b"}, "a repeat after no glyph"},
    {"a repeat after a move", {"a\x1b[H\x1b[3b"}, "a repeat after no glyph"},
    {"a repeat into the last two columns", {"\x1b[70Ga\x1b[9b"}, "a repeat next to the margin"},
    {"a repeat into the last two columns of a double-width line",
     {"\x1b#6\x1b[30Ga\x1b[9b"},
     "a repeat next to the margin"},
    {"a sequence cut off", {"\x1b[5;1"}, "a sequence left unfinished"},
};

TEST(StrictTerminal, RefusesWhatLibvtermWouldNotActOn) {
    for (const strict_case& c : cases) {
        testkit::strict_terminal t(80, 25);
        for (const std::string& p : c.pieces) t.feed(p);
        const std::vector<std::string> faults = t.faults();
        EXPECT_EQ(faults.empty() ? std::string() : faults.front(), c.fault) << c.what;
    }
}

// What is taken reaches the screen; a repeat refused is kept from it.
TEST(StrictTerminal, TheScreenShowsWhatWasTaken) {
    testkit::strict_terminal t(80, 25);
    t.feed("\x1b[2;3H\x1b[93mab\x1b[3b");
    EXPECT_EQ(t.screen().text(1, 2, 7), "  abbbb");
    EXPECT_EQ(t.screen().at(3, 2).fg_index, 11);
    testkit::strict_terminal fresh(80, 25);
    fresh.feed("\x1b[5b"); // libvterm, given this, would never return
    EXPECT_EQ(fresh.screen().cursor(), (std::pair<int, int>{1, 1}));
}

// Every DEC mode the strict terminal takes is one libvterm answers for when
// asked (DECRQM), and every other one it is asked about it calls unknown;
// the alternate-screen pair 1048 and 1049 it acts on without answering.
TEST(StrictTerminal, TakesTheModesLibvtermKnows) {
    testkit::emulator asked(80, 25);
    for (int mode = 1; mode <= 3000; ++mode) {
        testkit::strict_terminal t(80, 25);
        t.feed("\x1b[?" + std::to_string(mode) + "h");
        asked.replies.clear();
        asked.feed("\x1b[?" + std::to_string(mode) + "$p");
        const bool reported = asked.replies.find(";0$y") == std::string::npos;
        EXPECT_EQ(t.faults().empty(), reported || mode == 1048 || mode == 1049) << "mode " << mode;
    }
}

} // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows console's input records as the PC's keys and the mouse
// driver's reports: each record through the host's mapping, to the events
// it hands on, which say what getch returns and what the driver is told.
#include "console/windows/input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/decoder.hpp"
#include "console/windows/kept.hpp"
#include "testkit/keys.hpp"

namespace {

using console::input_event;
using console::windows::key_record;
using console::windows::mouse_record;
namespace ctl = console::windows::control;

// What getch returns, in order, for a record: each key's code, and after a
// 0 its second code.
std::vector<int> getch_codes(const key_record& r) {
    std::vector<input_event> events;
    console::windows::key_events(r, events);
    std::vector<int> codes;
    for (const input_event& e : events) {
        EXPECT_EQ(e.type, input_event::kind::key);
        EXPECT_TRUE(testkit::valid_key(e.code, e.scan)) << int(e.code) << " " << int(e.scan);
        codes.push_back(e.code);
        if (e.code == 0) codes.push_back(e.scan);
    }
    return codes;
}

struct key_case {
    const char* what;
    key_record record;
    std::vector<int> codes;
};

// Records as the console gives them: virtual key, scan code, character and
// modifiers. Wine's console in a terminal gives the grey keys without the
// enhanced flag, the keypad with Num Lock off gives the same virtual keys.
const key_case key_cases[] = {
    {"Up", {true, 1, 0x26, 0x48, 0, ctl::enhanced}, {0, 72}},
    {"Up as Wine's console in a terminal gives it", {true, 1, 0x26, 0x48, 0, 0}, {0, 72}},
    {"Down with Ctrl", {true, 1, 0x28, 0x50, 0, ctl::enhanced | ctl::left_ctrl}, {0, 80}},
    {"Left", {true, 1, 0x25, 0x4B, 0, ctl::enhanced}, {0, 75}},
    {"Right with Shift", {true, 1, 0x27, 0x4D, 0, ctl::enhanced | ctl::shift}, {0, 77}},
    {"Home", {true, 1, 0x24, 0x47, 0, ctl::enhanced}, {0, 71}},
    {"End", {true, 1, 0x23, 0x4F, 0, ctl::enhanced}, {0, 79}},
    {"Page Up", {true, 1, 0x21, 0x49, 0, ctl::enhanced}, {0, 73}},
    {"Page Down", {true, 1, 0x22, 0x51, 0, ctl::enhanced}, {0, 81}},
    {"Insert", {true, 1, 0x2D, 0x52, 0, ctl::enhanced}, {0, 82}},
    {"Delete", {true, 1, 0x2E, 0x53, 0, ctl::enhanced}, {0, 83}},
    {"F1", {true, 1, 0x70, 0x3B, 0, 0}, {0, 59}},
    {"F5", {true, 1, 0x74, 0x3F, 0, 0}, {0, 63}},
    {"F10", {true, 1, 0x79, 0x44, 0, 0}, {0, 68}},
    {"F11", {true, 1, 0x7A, 0x57, 0, 0}, {0, 133}},
    {"F12", {true, 1, 0x7B, 0x58, 0, 0}, {0, 134}},
    {"a record with the scan code alone", {true, 1, 0, 0x50, 0, 0}, {0, 80}},
    {"keypad 8, Num Lock off", {true, 1, 0x26, 0x48, 0, 0}, {0, 72}},
    {"keypad 8, Num Lock on", {true, 1, 0x68, 0x48, u'8', ctl::num_lock}, {'8'}},
    {"keypad Del, Num Lock off", {true, 1, 0x2E, 0x53, 0, 0}, {0, 83}},
    {"keypad decimal, Num Lock on, Turkish layout", {true, 1, 0x6E, 0x53, u',', ctl::num_lock}, {','}},
    {"keypad 5, Num Lock off: no PC code", {true, 1, 0x0C, 0x4C, 0, 0}, {}},
    {"keypad Enter", {true, 1, 0x0D, 0x1C, u'\r', ctl::enhanced}, {13}},
    {"keypad /", {true, 1, 0x6F, 0x35, u'/', ctl::enhanced}, {'/'}},
    {"Enter", {true, 1, 0x0D, 0x1C, u'\r', 0}, {13}},
    {"Esc", {true, 1, 0x1B, 0x01, 0x1B, 0}, {27}},
    {"Backspace", {true, 1, 0x08, 0x0E, 0x08, 0}, {8}},
    {"Tab", {true, 1, 0x09, 0x0F, u'\t', 0}, {9}},
    {"Shift-Tab", {true, 1, 0x09, 0x0F, u'\t', ctl::shift}, {0, 15}},
    {"Space", {true, 1, 0x20, 0x39, u' ', 0}, {' '}},
    {"a", {true, 1, 0x41, 0x1E, u'a', 0}, {'a'}},
    {"Shift-a", {true, 1, 0x41, 0x1E, u'A', ctl::shift}, {'A'}},
    {"Ctrl-A", {true, 1, 0x41, 0x1E, 0x01, ctl::left_ctrl}, {1}},
    {"Alt-x gives the letter", {true, 1, 0x58, 0x2D, u'x', ctl::left_alt}, {'x'}},
    {"Turkish Q: ğ", {true, 1, 0xDB, 0x1A, u'ğ', 0}, {0xA7}},
    {"Turkish Q: Ğ", {true, 1, 0xDB, 0x1A, u'Ğ', ctl::shift}, {0xA6}},
    {"Turkish Q: ı", {true, 1, 0x49, 0x17, u'ı', 0}, {0x8D}},
    {"Turkish Q: İ", {true, 1, 0xDE, 0x28, u'İ', ctl::shift}, {0x98}},
    {"Turkish Q: ş", {true, 1, 0xBA, 0x27, u'ş', 0}, {0x9F}},
    {"Turkish Q: Ş", {true, 1, 0xBA, 0x27, u'Ş', ctl::shift}, {0x9E}},
    {"Turkish Q: ö", {true, 1, 0xBF, 0x33, u'ö', 0}, {0x94}},
    {"Turkish Q: ç", {true, 1, 0xDC, 0x34, u'ç', 0}, {0x87}},
    {"Turkish Q: ü", {true, 1, 0xDD, 0x1B, u'ü', 0}, {0x81}},
    {"AltGr-q on Turkish Q", {true, 1, 0x51, 0x10, u'@', ctl::right_alt | ctl::left_ctrl}, {'@'}},
    {"AltGr-e: the euro sign", {true, 1, 0x45, 0x12, u'€', ctl::right_alt | ctl::left_ctrl}, {0xD5}},
    {"a letter the code page lacks (Polish ć)",
     {true, 1, 0x43, 0x2E, u'ć', ctl::right_alt | ctl::left_ctrl},
     {}},
    {"a character typed with Alt on the keypad", {false, 1, 0x12, 0x38, u'ş', 0}, {0x9F}},
    {"a release", {false, 1, 0x26, 0x48, 0, ctl::enhanced}, {}},
    {"the release of a letter", {false, 1, 0x41, 0x1E, u'a', 0}, {}},
    {"Shift alone", {true, 1, 0x10, 0x2A, 0, ctl::shift}, {}},
    {"Num Lock", {true, 1, 0x90, 0x45, 0, ctl::enhanced}, {}},
    {"a surrogate half", {true, 1, 0, 0, 0xD83D, 0}, {}},
    {"Down held: three repeats in one record",
     {true, 3, 0x28, 0x50, 0, ctl::enhanced},
     {0, 80, 0, 80, 0, 80}},
};

TEST(WindowsKeys, RecordsGiveThePcCodes) {
    for (const key_case& c : key_cases) EXPECT_EQ(getch_codes(c.record), c.codes) << c.what;
}

// A key without a character is found by its scan code alone where a record
// carries no virtual key, as by its virtual key: the same two codes.
TEST(WindowsKeys, EveryExtendedKeyIsFoundByItsScanCodeToo) {
    for (const key_case& c : key_cases) {
        if (c.codes.size() != 2 || c.codes[0] != 0 || c.record.vk == 0x09 || !c.record.down) continue;
        key_record by_scan = c.record;
        by_scan.vk = 0;
        EXPECT_EQ(getch_codes(by_scan), c.codes) << c.what;
    }
}

// Whatever key a console's record names, with or without the modifiers, it
// gives only what getch may return: a key of one code, or 0 and one of the
// second codes a terminal's keys give.
TEST(WindowsKeys, EveryRecordGivesKeysGetchMayReturn) {
    const std::uint32_t modifiers[] = {0,
                                       ctl::shift,
                                       ctl::enhanced,
                                       ctl::left_ctrl,
                                       ctl::left_alt,
                                       ctl::right_alt | ctl::left_ctrl,
                                       ctl::num_lock};
    int keys = 0;
    for (std::uint16_t vk = 0; vk < 256; ++vk)
        for (std::uint16_t scan = 0; scan < 128; scan += vk == 0 ? 1 : 127)
            for (const std::uint32_t m : modifiers) {
                std::vector<input_event> events;
                console::windows::key_events({true, 1, vk, scan, 0, m}, events);
                for (const input_event& e : events) {
                    ++keys;
                    EXPECT_TRUE(testkit::valid_key(e.code, e.scan))
                        << "vk " << vk << " scan " << scan << ": " << int(e.code) << " " << int(e.scan);
                }
            }
    EXPECT_GT(keys, 100);
}

// Every CP857 character the layout can type reaches getch as its byte.
TEST(WindowsKeys, EveryCharacterOfTheCodePageReachesGetch) {
    for (int b = 0x20; b < 0x100; ++b) {
        if (b == 0x7F) continue;
        const char32_t u = cp857::unicode[static_cast<std::size_t>(b)];
        if (u > 0xFFFF || cp857::from_unicode(u) != b) continue;
        const key_record r{true, 1, 0, 0, static_cast<char16_t>(u), 0};
        EXPECT_EQ(getch_codes(r), std::vector<int>{b}) << "byte " << b;
    }
}

struct mouse_step {
    mouse_record record;
    std::vector<std::string> events; // "col,row bN": the 1-based cell of the driver's units, the buttons
};

// A stroke, a double click, both buttons, the wheel: the console tells the
// buttons held at each record; the driver hears each press, move and release
// at the 1-based cell (of an 80x50 screen: 8 units a cell each way).
TEST(WindowsMouse, RecordsBecomeReportsOfWhatChanged) {
    const mouse_step steps[] = {
        {{4, 2, 0, 1}, {"5,3 b0"}},                 // a move, nothing held
        {{4, 2, 1, 0}, {"5,3 b1"}},                 // left pressed
        {{5, 2, 1, 1}, {"6,3 b1"}},                 // dragged
        {{5, 2, 0, 0}, {"6,3 b0"}},                 // released
        {{5, 2, 1, 2}, {"6,3 b1"}},                 // the second press of a double click
        {{5, 2, 3, 0}, {"6,3 b3"}},                 // right pressed too
        {{5, 2, 2, 0}, {"6,3 b2"}},                 // left let go, right still held
        {{5, 2, 2, 4}, {}},                         // the wheel turned
        {{79, 49, 2, 1}, {"80,50 b2"}},             // the last cell
        {{79, 49, 4, 0}, {"80,50 b0", "80,50 b4"}}, // right let go and middle taken at once
        {{79, 49, 0, 0}, {"80,50 b0"}},
    };
    console::windows::mouse_reports reports;
    for (const mouse_step& s : steps) {
        std::vector<input_event> events;
        reports.events(s.record, {80, 50}, events);
        std::vector<std::string> got;
        got.reserve(events.size());
        for (const input_event& e : events) {
            EXPECT_EQ(e.type, input_event::kind::mouse);
            got.push_back(std::to_string(e.col / 8 + 1) + "," + std::to_string(e.row / 8 + 1) + " b" +
                          std::to_string(e.buttons));
        }
        EXPECT_EQ(got, s.events) << "at " << s.record.x << "," << s.record.y << " buttons "
                                 << s.record.buttons << " flags " << s.record.flags;
    }
}

// In the 40-column mode a cell is two of the buffer's columns and 16 units
// wide; once the picture was hidden (the driver let go), a button still
// down is up to the driver until it is pressed again, and its release
// changes nothing.
TEST(WindowsMouse, FortyColumnsAndALetGo) {
    console::windows::mouse_reports reports;
    const auto step = [&reports](const mouse_record& r) {
        std::vector<input_event> events;
        reports.events(r, {40, 25}, events);
        std::vector<std::string> got;
        got.reserve(events.size());
        for (const input_event& e : events)
            got.push_back(std::to_string(e.col) + "," + std::to_string(e.row) + " b" +
                          std::to_string(e.buttons));
        return got;
    };
    EXPECT_EQ(step({0, 0, 1, 0}), std::vector<std::string>{"0,0 b1"});
    EXPECT_EQ(step({9, 3, 1, 1}), std::vector<std::string>{"64,24 b1"}); // column 9: the fifth cell
    reports.let_go();
    EXPECT_EQ(step({11, 3, 1, 1}), std::vector<std::string>{"80,24 b0"}); // dragged: still up
    EXPECT_EQ(step({11, 3, 0, 0}), std::vector<std::string>{"80,24 b0"});
    EXPECT_EQ(step({79, 24, 1, 0}), std::vector<std::string>{"624,192 b1"}); // the last cell, pressed again
}

// The last picture below the user's prompt: under the cursor in a buffer
// with room (a console's scroll-back), on the line after one begun, the
// buffer scrolled where the room runs out (Windows Terminal's buffer is its
// window), the top row given to the prompt's line where the picture is as
// tall as the buffer (Wine's console on a 25-line terminal).
TEST(WindowsKept, TheLastPictureGoesBelowThePrompt) {
    struct kept_case {
        const char* what;
        int cursor_x, cursor_y, buffer_rows, picture_rows;
        console::windows::kept_place place; // scroll, top, skip, rows
    };
    const kept_case cases[] = {
        {"room below the cursor", 0, 10, 9001, 25, {0, 10, 0, 25}},
        {"a line begun", 7, 10, 9001, 25, {0, 11, 0, 25}},
        {"the picture and the prompt just fit", 0, 4, 30, 25, {0, 4, 0, 25}},
        {"no room: the buffer scrolls", 0, 20, 30, 25, {16, 4, 0, 25}},
        {"the cursor on the last line, a line begun", 3, 29, 30, 50, {30, 0, 21, 29}},
        {"as tall as the buffer, from the top", 0, 0, 25, 25, {0, 0, 1, 24}},
        {"as tall as the buffer, from the bottom", 0, 24, 25, 25, {24, 0, 1, 24}},
    };
    for (const kept_case& c : cases)
        EXPECT_EQ(console::windows::kept_at(c.cursor_x, c.cursor_y, c.buffer_rows, c.picture_rows), c.place)
            << c.what;
}

} // namespace

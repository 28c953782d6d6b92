// SPDX-License-Identifier: GPL-2.0-or-later
// The host's input sources: one that gives ready-made events, two sources
// in one host, and each host's mapping of its mouse reports to the driver's
// units.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/headless/host.hpp"
#include "console/vt/columns.hpp"

namespace con = console;

namespace {

con::input_event key(std::uint8_t code, std::uint8_t scan = 0) {
    con::input_event e;
    e.code = code;
    e.scan = scan;
    return e;
}

// A source of events, as the Windows console's records give them: keys as
// the PC's codes, the mouse in the driver's units. Each look counts; the
// events come at the look numbered `from_look` (1-based) and after.
class event_source final : public con::input_source {
public:
    std::vector<con::input_event> events;
    int from_look = 1;
    int looks = 0;
    std::vector<std::int64_t> timeouts;
    int mapped = 0; // reports it was asked to map: an event source has none
    con::input_got read(con::input_room room, std::int64_t timeout_us, con::read_reason /*why*/) override {
        timeouts.push_back(timeout_us);
        if (++looks < from_look) return {};
        const std::size_t n = std::min(room.events.size(), events.size());
        std::copy_n(events.begin(), n, room.events.begin());
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(n));
        return {.events = n};
    }
    con::mouse_units mouse_position(const con::input_event& report, con::shape screen) override {
        ++mapped;
        return con::input_source::mouse_position(report, screen);
    }
    bool mouse_present() override { return true; }
};

// A second byte source: `bytes` come at its `from_look`-th look and after.
class byte_source final : public con::input_source {
public:
    std::string bytes;
    int from_look = 1;
    int looks = 0;
    con::input_got read(con::input_room room, std::int64_t /*timeout_us*/,
                        con::read_reason /*why*/) override {
        if (++looks < from_look) return {};
        const std::size_t n = std::min(room.bytes.size(), bytes.size());
        std::copy_n(bytes.begin(), n, room.bytes.begin());
        bytes.erase(0, n);
        return {.bytes = n};
    }
};

} // namespace

// The events go in as they are: the keys to getch, the mouse to the driver
// in its units, without the decoder and without a mapping.
TEST(Sources, AnEventSourcesKeysAndMouseGoInAsTheyAre) {
    con::headless_host clock_and_display;
    event_source events;
    con::input_event press;
    press.type = con::input_event::kind::mouse;
    press.col = 100;
    press.row = 67;
    press.buttons = 1;
    events.events = {key(0, 72), press, key(0x9F)};
    std::vector<int> got;
    std::vector<con::registers> read;
    {
        con::session s(con::host{clock_and_display, {&events}, clock_and_display}, 0);
        con::textmode(64);
        ASSERT_EQ(con::int33({.ax = 0}).ax, 0xFFFF);
        for (int pass = 0; pass < 2; ++pass) read.push_back(con::int33({.ax = 3}));
        for (int i = 0; i < 3; ++i) got.push_back(con::getch());
    }
    EXPECT_EQ(got, (std::vector<int>{0, 72, 0x9F}));
    ASSERT_EQ(read.size(), 2U);
    EXPECT_EQ(read[1].bx, 1);
    EXPECT_EQ(read[1].cx, 100);
    EXPECT_EQ(read[1].dx, 67);
    EXPECT_EQ(events.mapped, 0);
}

// The first source waits; the second is looked at before it without a
// wait. While the decoder holds part of the first one's sequence, the
// second is not read, so its bytes do not run into the sequence.
TEST(Sources, TheFirstSourceWaitsAndASequenceIsReadFromItsOwnSourceAlone) {
    con::headless_host first;
    first.input_at(0, "\x1b[");
    first.input_at(10, "A");
    first.input_at(3'600'000, "");
    byte_source second;
    second.bytes = "x";
    second.from_look = 2;
    std::vector<int> got;
    {
        con::session s(con::host{first, {&first, &second}, first}, 0);
        for (int i = 0; i < 3; ++i) got.push_back(con::getch());
    }
    EXPECT_EQ(got, (std::vector<int>{0, 72, 'x'}));
    EXPECT_EQ(second.looks, 2) << "one look before the Esc, none while the sequence was open, one after";
    EXPECT_EQ(first.now_ms(), 10);
}

// An event source beside a terminal: its events are taken at the look
// before the terminal's wait, and the terminal's answers go back to the
// terminal's side, whose round they end.
TEST(Sources, AnEventSourceBesideATerminalThatIsAsked) {
    con::headless_host::options o;
    o.questions = "Q";
    con::headless_host terminal(o);
    terminal.input_at(5, "\x1b[?64;1c");
    terminal.input_at(3'600'000, "");
    event_source keys;
    keys.events = {key('k')};
    keys.from_look = 2;
    int got = 0;
    {
        con::session s(con::host{terminal, {&terminal, &keys}, terminal}, 0);
        con::clrscr();
        got = con::getch();
    }
    EXPECT_EQ(got, 'k');
    EXPECT_EQ(terminal.now_ms(), 5) << "the key came at the look after the answer";
    EXPECT_EQ(terminal.sent(), "Q\x1b[c");
    EXPECT_EQ(terminal.answered(), std::vector<con::reply_kind>{con::reply_kind::primary_attributes});
    EXPECT_EQ(terminal.rounds(), 1);
    ASSERT_EQ(keys.timeouts.size(), 2U);
    for (const std::int64_t t : keys.timeouts) EXPECT_EQ(t, 0) << "only the first source waits";
}

// Each host maps the reports its bytes carry: a terminal (and the headless
// host playing one) its columns, two a cell in 40 columns, and rows; the
// page (and the headless host with its option) the pixel of an SGR report.
TEST(Sources, EachHostMapsItsMouseReportsToTheDriversUnits) {
    struct mapping_case {
        const char* what;
        bool pixels;
        std::string bytes;
        con::shape screen;
        con::mouse_units units;
    };
    const std::vector<mapping_case> cases = {
        {"a terminal's cell, 80 columns", false, con::term::sgr_press(0, 13, 9), {80, 50}, {96, 64}},
        {"a terminal's columns 25 and 26 are cell 13 of 40",
         false,
         con::term::sgr_press(0, 26, 5),
         {40, 25},
         {192, 32}},
        {"column 25 as well", false, con::term::sgr_press(0, 25, 5), {40, 25}, {192, 32}},
        {"a legacy report", false, "\x1b[M !!", {80, 25}, {0, 0}},
        {"beyond the screen: its last cell", false, con::term::sgr_press(0, 200, 60), {80, 25}, {632, 192}},
        {"the page's pixel, 80x50", true, con::term::sgr_press(0, 101, 68), {80, 50}, {100, 67}},
        {"the page's pixel, 80x25", true, con::term::sgr_press(0, 101, 68), {80, 25}, {100, 33}},
        {"the page's pixel, 40x25", true, con::term::sgr_press(0, 101, 68), {40, 25}, {100, 33}},
        {"a legacy report from the page is a cell", true, "\x1b[M ,(", {80, 50}, {88, 56}},
    };
    for (const mapping_case& c : cases) {
        con::headless_host::options o;
        o.pointer_in_pixels = c.pixels;
        con::headless_host h(o);
        con::decoder d;
        std::vector<con::input_event> reports;
        for (const char ch : c.bytes)
            d.feed(static_cast<std::uint8_t>(ch), [&](const con::input_event& e) {
                if (e.type == con::input_event::kind::mouse) reports.push_back(e);
            });
        ASSERT_EQ(reports.size(), 1U) << c.what;
        const con::mouse_units got = h.mouse_position(reports[0], c.screen);
        EXPECT_EQ(got, c.units) << c.what << ": " << got.x << "," << got.y;
        // The terminal host maps by the same columns as the host that plays it.
        if (!c.pixels) {
            EXPECT_EQ(con::units_of_terminal_cell(reports[0].col, reports[0].row, c.screen), c.units)
                << c.what;
        }
    }
}

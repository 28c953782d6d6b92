// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal input decoder: byte sequences to PC keys, mouse reports and
// the terminal's answers, whole and split at every byte, and its behaviour
// on input no terminal should send.
#include "console/decoder.hpp"

#include <gtest/gtest.h>

#include "console/vt/charset.hpp"
#include "testkit/keys.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// Counts heap allocations, so a test can show that decoding allocates nothing.
namespace {
// Counts for the whole test program, GoogleTest and the tests' own strings included. A test must
// therefore take the count just before the code it measures and compare afterwards, never expect
// zero.
std::size_t allocations = 0;
}

// Kept out of line: inlined into a delete expression, GCC would take the
// pair for a mismatch of new and free.
[[gnu::noinline]] void* operator new(std::size_t n) {
    ++allocations;
    // malloc(0) may return null, which would look like a failure here, while operator new must
    // return a real pointer even for size 0. Hence the one byte.
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so it must go back through free. Both
// the plain and the sized form are replaced because the compiler may call either.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using console::decoder;
using console::input_event;
using namespace std::literals;

// An event as a short readable word, so a failing case prints what it got.
std::string describe(const input_event& e) {
    switch (e.type) {
    case input_event::kind::key:
        return e.code != 0 ? "key " + std::to_string(e.code) : "ext " + std::to_string(e.scan);
    case input_event::kind::mouse:
        return "mouse " + std::to_string(e.col) + "," + std::to_string(e.row) + " b" +
               std::to_string(e.buttons);
    case input_event::kind::reply: break;
    }
    std::string numbers;
    for (const int n : e.numbers) {
        if (!numbers.empty()) numbers += ';';
        numbers += std::to_string(n);
    }
    switch (e.reply) {
    case console::reply_kind::mode: return "reply " + std::to_string(e.mode) + "=" + std::to_string(e.value);
    case console::reply_kind::primary_attributes: return "da1 " + numbers;
    case console::reply_kind::secondary_attributes: return "da2 " + numbers;
    case console::reply_kind::version: return "version " + std::string(e.text);
    case console::reply_kind::status_string:
        return "status " + std::to_string(e.value) + " " + std::string(e.text);
    case console::reply_kind::capability: return "cap " + std::to_string(e.value) + " " + std::string(e.text);
    }
    return "?";
}

using events = std::vector<std::string>;

// This helper and the three after it build expected words and must spell them exactly as
// describe() does, since the tests compare strings. mouse() has no pixel form; the pixel test
// writes its words out.
std::string key(int code) { return "key " + std::to_string(code); }
std::string ext(int scan) { return "ext " + std::to_string(scan); }
std::string mouse(int col, int row, int buttons) {
    return "mouse " + std::to_string(col) + "," + std::to_string(row) + " b" + std::to_string(buttons);
}
std::string reply(int mode, int value) {
    return "reply " + std::to_string(mode) + "=" + std::to_string(value);
}

// The decoder's sink for the tests: every event as its word.
struct collect {
    // A reference, because feed() and pause() make a new collect for each call; the events must
    // gather in the caller's vector, not in the sink.
    events& out;
    void operator()(const input_event& e) const { out.push_back(describe(e)); }
};

void feed(decoder& d, std::string_view bytes, events& out) {
    // The cast matters where char is signed: byte 0xC3 must reach the decoder as 195, not as a
    // negative number.
    for (const char c : bytes) d.feed(static_cast<std::uint8_t>(c), collect{out});
}

// Stands for the wait running out with no further byte. The tests call it directly, so none of
// them depends on real time.
void pause(decoder& d, events& out) { d.timeout(collect{out}); }

// The letters of the Turkish one-byte set, as the terminal host takes them
// from the locale.
const std::optional<console::byte_keys>& iso_8859_9() {
    static const std::optional<console::byte_keys> keys = console::keys_of(console::glyphs_for("ISO-8859-9"));
    return keys;
}

events decode(std::string_view bytes, const std::optional<console::byte_keys>& set = std::nullopt) {
    decoder d(set);
    events out;
    feed(d, bytes, out);
    return out;
}

struct decode_case {
    const char* name;
    // A view, so the bytes must outlive the case. Built from a plain literal it ends at the first
    // NUL; input that contains NULs needs the sv suffix.
    std::string_view bytes;
    events expected;
};

// Whole; split in two at every position; one byte at a time; and with a
// pause before and after, where a real terminal may pause. A complete
// sequence leaves nothing pending.
void check_every_split(const decode_case& c, const std::optional<console::byte_keys>& set = std::nullopt) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.bytes, set), c.expected);
    for (std::size_t k = 0; k <= c.bytes.size(); ++k) {
        decoder d(set);
        events out;
        feed(d, c.bytes.substr(0, k), out);
        feed(d, c.bytes.substr(k), out);
        EXPECT_EQ(out, c.expected) << "split at " << k;
        EXPECT_FALSE(d.pending());
    }
    decoder d(set);
    events out;
    pause(d, out);
    for (const char ch : c.bytes) feed(d, std::string_view(&ch, 1), out);
    pause(d, out);
    EXPECT_EQ(out, c.expected) << "one byte at a time";
    // All at once, as one read brings them.
    decoder whole(set);
    events at_once;
    whole.feed(std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()),
               collect{at_once});
    EXPECT_EQ(at_once, c.expected) << "in one span";
}

// Everything any input may produce: a key code the PC gives, a mouse report
// on the screen, a reply with the numbers it carried and a bounded text.
bool valid(const input_event& e) {
    switch (e.type) {
    case input_event::kind::key: return testkit::valid_key(e.code, e.scan);
    case input_event::kind::mouse:
        return e.col >= 1 && e.col <= decoder::max_coordinate && e.row >= 1 &&
               e.row <= decoder::max_coordinate && e.buttons <= 7;
    case input_event::kind::reply:
        return e.mode >= 0 && e.value >= 0 && e.numbers.size() <= 4 && e.text.size() <= decoder::max_text;
    }
    return false;
}

// --- keys ----------------------------------------------------------------

TEST(Decoder, KeysDecodeWholeAndSplit) {
    // One input may hold several keys, and the events must come in the same order. Different
    // spellings of a key give the same scan code: Home is 71 as CSI H, SS3 H, CSI 1~ and CSI 7~.
    const std::vector<decode_case> cases = {
        {"printable ASCII", "aZ 0~", {key('a'), key('Z'), key(' '), key('0'), key('~')}},
        {"Enter", "\r", {key(13)}},
        {"line feed", "\n", {key(10)}},
        {"Backspace as DEL", "\x7f", {key(8)}},
        {"Backspace as BS", "\b", {key(8)}},
        {"Tab", "\t", {key(9)}},
        {"Ctrl letters", "\x01\x03\x1a", {key(1), key(3), key(26)}},
        {"Ctrl backslash", "\x1c", {key(28)}},
        {"Up, Down, Right, Left", "\033[A\033[B\033[C\033[D", {ext(72), ext(80), ext(77), ext(75)}},
        {"Home, End", "\033[H\033[F", {ext(71), ext(79)}},
        {"application Up, Down, Right, Left",
         "\033OA\033OB\033OC\033OD",
         {ext(72), ext(80), ext(77), ext(75)}},
        {"application Home, End", "\033OH\033OF", {ext(71), ext(79)}},
        {"Ins, Del, PgUp, PgDn", "\033[2~\033[3~\033[5~\033[6~", {ext(82), ext(83), ext(73), ext(81)}},
        {"Home, End as 1~ 4~", "\033[1~\033[4~", {ext(71), ext(79)}},
        {"rxvt Home, End", "\033[7~\033[8~", {ext(71), ext(79)}},
        {"F1 to F4 as SS3", "\033OP\033OQ\033OR\033OS", {ext(59), ext(60), ext(61), ext(62)}},
        {"F1 to F5 as CSI n~",
         "\033[11~\033[12~\033[13~\033[14~\033[15~",
         {ext(59), ext(60), ext(61), ext(62), ext(63)}},
        {"F6 to F10",
         "\033[17~\033[18~\033[19~\033[20~\033[21~",
         {ext(64), ext(65), ext(66), ext(67), ext(68)}},
        {"F11, F12", "\033[23~\033[24~", {ext(133), ext(134)}},
        {"linux console F1 to F5",
         "\033[[A\033[[B\033[[C\033[[D\033[[E",
         {ext(59), ext(60), ext(61), ext(62), ext(63)}},
        {"Shift-Tab", "\033[Z", {ext(15)}},
        {"modified keys give the plain key",
         "\033[1;5A\033[1;2H\033[3;5~\033[15;2~\033[1;5P",
         {ext(72), ext(71), ext(83), ext(63), ext(59)}},
        {"keys between characters", "a\033[Bb\033OAc", {key('a'), ext(80), key('b'), ext(72), key('c')}},
        {"Esc before a byte that starts nothing", "\033x", {key(27), key('x')}},
        {"Esc Esc sequence", "\033\033[A", {key(27), ext(72)}},
        {"Esc Backspace", "\033\x7f", {key(27), key(8)}},
        {"Esc Enter", "\033\r", {key(27), key(13)}},
    };
    // Splitting matters most for these: Esc is a key by itself, so a cut right after it must not
    // turn the rest of an arrow key into typed letters.
    for (const decode_case& c : cases) check_every_split(c);
}

TEST(Decoder, TurkishKeyboardGivesCp857) {
    // The letters arrive as UTF-8 and leave as CP857 codes: ş comes as C5 9F and gives key 0x9F.
    // The splits also fall inside a character, so the decoder has to keep its first byte until the
    // rest comes.
    const std::vector<decode_case> cases = {
        {"ç ğ ı İ ö ş ü",
         "çğıİöşü",
         {key(0x87), key(0xA7), key(0x8D), key(0x98), key(0x94), key(0x9F), key(0x81)}},
        {"Ç Ğ Ö Ş Ü", "ÇĞÖŞÜ", {key(0x80), key(0xA6), key(0x99), key(0x9E), key(0x9A)}},
        {"euro, box drawing, no-break space", "€═\xC2\xA0", {key(0xD5), key(0xCD), key(0xFF)}},
        {"mixed with ASCII and keys", "aç\033[Aş", {key('a'), key(0x87), ext(72), key(0x9F)}},
    };
    for (const decode_case& c : cases) check_every_split(c);
}

// Every key a terminal sends gives getch a code, in a UTF-8 locale and in
// ISO-8859-9, where the letters come as one byte each: the code page's
// letter, the PC's code for the key, or for a key the PC never had the one
// unknown key. Answers, asked for or not, are never keys.
TEST(Decoder, EveryKeyGivesACode) {
    constexpr int unknown = decoder::unknown_key;
    struct key_case {
        const char* name;
        std::string_view utf8, iso;
        events expected;
    };
    const key_case cases[] = {
        {"the locale's letters ş ç ö", "şçö", "\xFE\xE7\xF6", {key(0x9F), key(0x87), key(0x94)}},
        {"Ğ ğ İ ı Ş Ü",
         "ĞğİıŞÜ",
         "\xD0\xF0\xDD\xFD\xDE\xDC",
         {key(0xA6), key(0xA7), key(0x98), key(0x8D), key(0x9E), key(0x9A)}},
        {"Alt and a letter", "\033ş\033x", "\033\xFE\033x", {key(27), key(0x9F), key(27), key('x')}},
        {"characters the code page lacks",
         "中😀☺",
         "\x80\x9B\x9F",
         {key(unknown), key(unknown), key(unknown)}},
        {"the keypad's 5, as xterm, in application mode, as the linux console, with Ctrl",
         "\033[E\033OE\033[G\033[1;5E",
         "\033[E\033OE\033[G\033[1;5E",
         {ext(76), ext(76), ext(76), ext(76)}},
        {"keys the PC never had: F13, the Menu key, numbers and letters no key has",
         "\033[25~\033[29~\033[99~\033[2A\033[3;5q\033O5x",
         "\033[25~\033[29~\033[99~\033[2A\033[3;5q\033O5x",
         {key(unknown), key(unknown), key(unknown), key(unknown), key(unknown), key(unknown)}},
        {"Alt and [ or O, then a letter no key names",
         "\033[x\033[I\033OZ\033[~",
         "\033[x\033[I\033OZ\033[~",
         {key(27), key('['), key('x'), key(27), key('['), key('I'), key(27), key('O'), key('Z'), key(27),
          key('['), key('~')}},
        {"SS3 with modifiers, rxvt's modified arrows",
         "\033O2Q\033Oa\033[b",
         "\033O2Q\033Oa\033[b",
         {ext(60), ext(72), ext(80)}},
        {"characters by their numbers: Ctrl-a twice, the euro, a key of no character, Enter",
         "\033[97;5u\033[27;5;97~\033[8364u\033[57399u\033[13u",
         "\033[97;5u\033[27;5;97~\033[8364u\033[57399u\033[13u",
         {key(1), key(1), key(0xD5), key(unknown), key(13)}},
        {"Ctrl-Space", "\0"sv, "\0"sv, {ext(3)}},
        {"Ctrl-@ and Ctrl-[ by their numbers",
         "\033[64;5u\033[91;5u",
         "\033[64;5u\033[91;5u",
         {ext(3), key(27)}},
        {"answers, asked for or not",
         "\033[?64;1;2c\033[>41;379;0c\033[12;40R\033[8;50;80t\033[?1000;1$y\033P>|xterm(379)\033\\\033]11;"
         "rgb:0/0/0\a",
         "\033[?64;1;2c\033[>41;379;0c\033[12;40R\033[8;50;80t\033[?1000;1$y\033P>|xterm(379)\033\\\033]11;"
         "rgb:0/0/0\a",
         {"da1 64;1;2", "da2 41;379;0", reply(1000, 1), "version xterm(379)"}},
    };
    ASSERT_TRUE(iso_8859_9().has_value()) << "the C library's converter knows ISO-8859-9";
    for (const key_case& c : cases) {
        check_every_split({c.name, c.utf8, c.expected});
        check_every_split({c.name, c.iso, c.expected}, iso_8859_9());
    }
}

// An introducer with nothing after it is Alt and the introducer's key:
// Esc and its byte, once its wait is over, though nothing more comes; or at
// once when a control byte comes instead. With a letter within the wait it
// is the key the sequence names.
TEST(Decoder, AnIntroducerAloneIsEscAndItsByte) {
    for (const std::string_view intro :
         {"\033["sv, "\033O"sv, "\033]"sv, "\033P"sv, "\033_"sv, "\033^"sv, "\033X"sv, "\033[["sv}) {
        SCOPED_TRACE(testing::PrintToString(std::string(intro)));
        events alone;
        for (const char c : intro) alone.push_back(key(static_cast<unsigned char>(c)));
        decoder d;
        events out;
        feed(d, intro, out);
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(d.pending());
        pause(d, out);
        EXPECT_EQ(out, alone) << "time ends the wait";
        EXPECT_FALSE(d.pending());
        events with_enter = alone;
        with_enter.push_back(key(13));
        EXPECT_EQ(decode(std::string(intro) + "\r"), with_enter);
        events with_esc = alone;
        with_esc.push_back(ext(72));
        EXPECT_EQ(decode(std::string(intro) + "\033[A"), with_esc);
    }
    EXPECT_EQ(decode("\033[A"), (events{ext(72)}));
    EXPECT_EQ(decode("\033[e"), (events{key(27), key('['), key('e')}));
}

// Every report or answer, and every sequence of no key's shape, is read to
// its end and dropped, or is an answer; the 'z' after it shows the decoder
// is back in step.
TEST(Decoder, RepliesAndReportsAreSwallowedWhole) {
    const std::vector<decode_case> cases = {
        {"bracketed paste markers", "\033[200~hi\033[201~z", {key('h'), key('i'), key('z')}},
        {"cursor position report", "\033[12;40Rz", {key('z')}},
        {"modified F3 reads as a position report", "\033[1;5Rz", {key('z')}},
        {"primary device attributes", "\033[?64;1;2;6;22cz", {"da1 64;1;2;6", key('z')}},
        {"secondary device attributes", "\033[>41;360;0cz", {"da2 41;360;0", key('z')}},
        {"window report", "\033[8;50;80tz", {key('z')}},
        {"status report", "\033[0nz", {key('z')}},
        {"key number beyond any key", "\033[99999~z", {key('z')}},
        {"keypad in application mode",
         "\033OM\033Op\033Oy\033Ok\033On",
         {key(13), key('0'), key('9'), key('+'), key('.')}},
        {"private mode set", "\033[?25hz", {key('z')}},
        {"OSC ended by BEL", "\033]11;rgb:0000/0000/0000\az", {key('z')}},
        {"OSC ended by ST", "\033]11;rgb:ffff/ffff/ffff\033\\z", {key('z')}},
        {"DCS", "\033P1$r0;1m\033\\z", {"status 1 0;1m", key('z')}},
        {"APC", "\033_Gi=31;OK\033\\z", {key('z')}},
        {"PM and SOS", "\033^x\a\033Xy\az", {key('z')}},
        {"Esc inside a string starts a sequence", "\033]0;title\033[Az", {ext(72), key('z')}},
        {"sub-parameters", "\033[1:5Az", {key('z')}},
        {"two intermediates", "\033[1 !Az", {key('z')}},
    };
    for (const decode_case& c : cases) check_every_split(c);
}

// --- mouse ---------------------------------------------------------------

TEST(Decoder, SgrMouseReportsCellAndHeldButtons) {
    // The first number holds the button in its low bits: 0 left, 1 middle, 2 right, 3 none. 4, 8
    // and 16 are modifiers, 32 is motion and 64 the wheel. So 18 is 16 + 2, a right press with a
    // modifier, and gives 2. Motion never adds a button: 34 is 32 + 2, but with no press before it
    // the result is 0. Motion with 35 names no button and clears what was held.
    const std::vector<decode_case> cases = {
        {"left press and release", "\033[<0;10;5M\033[<0;10;5m", {mouse(10, 5, 1), mouse(10, 5, 0)}},
        {"right press", "\033[<2;3;4M", {mouse(3, 4, 2)}},
        {"middle press and release", "\033[<1;1;1M\033[<1;1;1m", {mouse(1, 1, 4), mouse(1, 1, 0)}},
        {"left and right held together",
         "\033[<0;5;6M\033[<2;5;6M\033[<0;5;6m\033[<2;5;6m",
         {mouse(5, 6, 1), mouse(5, 6, 3), mouse(5, 6, 2), mouse(5, 6, 0)}},
        {"drag",
         "\033[<0;1;1M\033[<32;2;1M\033[<32;3;2M\033[<0;3;2m",
         {mouse(1, 1, 1), mouse(2, 1, 1), mouse(3, 2, 1), mouse(3, 2, 0)}},
        {"motion with a button no press held", "\033[<34;2;1M", {mouse(2, 1, 0)}},
        {"rxvt-unicode's motion after a release",
         "\033[<0;4;4M\033[<0;4;4m\033[<32;5;4M\033[<32;6;4M\033[<32;7;5M",
         {mouse(4, 4, 1), mouse(4, 4, 0), mouse(5, 4, 0), mouse(6, 4, 0), mouse(7, 5, 0)}},
        {"motion naming one button keeps the others held",
         "\033[<0;1;1M\033[<2;1;1M\033[<32;2;1M",
         {mouse(1, 1, 1), mouse(1, 1, 3), mouse(2, 1, 3)}},
        {"motion with nothing held", "\033[<0;1;1M\033[<35;2;1M", {mouse(1, 1, 1), mouse(2, 1, 0)}},
        {"wheel keeps what is held",
         "\033[<0;1;1M\033[<64;7;8M\033[<65;9;9M",
         {mouse(1, 1, 1), mouse(7, 8, 1), mouse(9, 9, 1)}},
        {"wheel alone holds nothing", "\033[<64;7;8M", {mouse(7, 8, 0)}},
        {"modifiers are ignored",
         "\033[<4;1;1M\033[<24;1;1m\033[<18;2;2M",
         {mouse(1, 1, 1), mouse(1, 1, 0), mouse(2, 2, 2)}},
        {"release of a button not held", "\033[<2;1;1m", {mouse(1, 1, 0)}},
        {"largest cell", "\033[<0;4096;4096M", {mouse(4096, 4096, 1)}},
        {"beyond the largest cell", "\033[<0;4097;5000M", {mouse(4096, 4096, 1)}},
        {"huge coordinates", "\033[<0;99999999999999999999999;18446744073709551617M", {mouse(4096, 4096, 1)}},
        {"zero coordinates", "\033[<0;0;0M", {mouse(1, 1, 1)}},
        {"empty coordinates", "\033[<0;;M", {mouse(1, 1, 1)}},
        {"report between keys", "a\033[<0;2;3Mb", {key('a'), mouse(2, 3, 1), key('b')}},
    };
    // Held buttons are state kept between reports. Every decoder made in check_every_split()
    // starts with none held, so a case must contain the presses it relies on.
    for (const decode_case& c : cases) check_every_split(c);
}

TEST(Decoder, LegacyMouseReports) {
    const std::vector<decode_case> cases = {
        {"left press and release", "\033[M !!\033[M#!!", {mouse(1, 1, 1), mouse(1, 1, 0)}},
        {"right press at 10,5", "\033[M\x22*%", {mouse(10, 5, 2)}},
        {"middle press", "\033[M!!!", {mouse(1, 1, 4)}},
        {"release lets go of everything",
         "\033[M !!\033[M\"!!\033[M#!!",
         {mouse(1, 1, 1), mouse(1, 1, 3), mouse(1, 1, 0)}},
        {"drag with left", "\033[M !!\033[M@\"!", {mouse(1, 1, 1), mouse(2, 1, 1)}},
        {"motion after the release holds nothing",
         "\033[M !!\033[M#!!\033[M@\"!",
         {mouse(1, 1, 1), mouse(1, 1, 0), mouse(2, 1, 0)}},
        {"wheel keeps what is held", "\033[M !!\033[M`!!", {mouse(1, 1, 1), mouse(1, 1, 1)}},
        {"largest byte coordinates", "\033[M \xff\xff", {mouse(223, 223, 1)}},
        {"a cut report, then an SGR click",
         "\033[M \033[<0;78;1M\033[<0;78;1m",
         {mouse(78, 1, 1), mouse(78, 1, 0)}},
        {"a cut report, then Down", "\033[M!\033[B", {ext(80)}},
        {"a coordinate below the origin ends the report", "\033[M \x20\x01", {key(' '), key(1)}},
        {"a control byte as the button", "\033[M\x01!!z", {key(1), key('!'), key('!'), key('z')}},
    };
    for (const decode_case& c : cases) check_every_split(c);
}

// A report gives the numbers it carried, whatever its source meant by them
// (a terminal's cell, a page's pixel), clamped like a cell, and its form:
// the source maps an SGR report and a legacy one each its own way.
TEST(Decoder, MouseReportsGiveTheirNumbersAndTheirForm) {
    struct form_case {
        std::string_view bytes;
        std::string expected;
        bool sgr;
    };
    const form_case cases[] = {
        {"\033[<0;101;68M", "mouse 101,68 b1", true},
        {"\033[<35;640;400M", "mouse 640,400 b0", true},
        {"\033[<0;0;99999M", "mouse 1,4096 b1", true},
        {"\033[M !!", "mouse 1,1 b1", false},
    };
    for (const form_case& c : cases) {
        decoder d;
        std::vector<bool> forms;
        events out;
        for (const char ch : c.bytes)
            d.feed(static_cast<std::uint8_t>(ch), [&](const input_event& e) {
                out.push_back(describe(e));
                forms.push_back(e.sgr);
            });
        EXPECT_EQ(out, events{c.expected}) << c.expected;
        EXPECT_EQ(forms, std::vector<bool>{c.sgr}) << c.expected;
    }
}

TEST(Decoder, MalformedSgrReportsAreSwallowed) {
    // An SGR report needs one '<', exactly three plain numbers, no intermediate byte and a final M
    // or m. A button code out of range drops the whole report, unlike a coordinate, which is
    // clamped.
    const std::vector<decode_case> cases = {
        {"two numbers", "\033[<0;5Mz", {key('z')}},
        {"four numbers", "\033[<0;5;6;7Mz", {key('z')}},
        {"sub-parameter", "\033[<0;5:1;6Mz", {key('z')}},
        {"doubled marker", "\033[<<0;5;6Mz", {key('z')}},
        {"intermediate byte", "\033[<0;5;6$Mz", {key('z')}},
        {"unknown final byte", "\033[<0;5;6Xz", {key('z')}},
        {"button code out of range", "\033[<300;5;6M\033[<99999999;5;6Mz", {key('z')}},
        {"SS3 with a marker", "\033O<0;5;6Mz", {key('z')}},
    };
    for (const decode_case& c : cases) check_every_split(c);
}

// --- replies -------------------------------------------------------------

TEST(Decoder, ModeRepliesNeverBecomeKeys) {
    // A mode reply needs one '?', exactly two plain numbers, one '$' and a final y. An empty
    // number reads as 0, so "2026;" still counts as two, while "2026" alone is dropped.
    const std::vector<decode_case> cases = {
        {"synchronized output", "\033[?2026;2$y", {reply(2026, 2)}},
        {"SGR mouse", "\033[?1006;1$y", {reply(1006, 1)}},
        {"unknown private mode", "\033[?12345;0$y", {reply(12345, 0)}},
        {"empty value", "\033[?2026;$y", {reply(2026, 0)}},
        {"reply then key", "\033[?1004;2$y\033[A", {reply(1004, 2), ext(72)}},
        {"one number", "\033[?2026$yz", {key('z')}},
        {"three numbers", "\033[?1;2;3$yz", {key('z')}},
        {"no dollar", "\033[?2026;2yz", {key('z')}},
        {"ANSI mode reply", "\033[4;2$yz", {key('z')}},
        {"doubled dollar", "\033[?2026;2$$yz", {key('z')}},
        {"sub-parameter", "\033[?2026:1;2$yz", {key('z')}},
        {"doubled marker", "\033[??2026;2$yz", {key('z')}},
    };
    for (const decode_case& c : cases) check_every_split(c);
}

TEST(Decoder, HugeModeNumberSaturates) {
    decoder d;
    int mode = 0;
    std::size_t seen = 0;
    // The sv suffix gives the loop a view without the literal's closing NUL.
    for (const char c : "\033[?99999999999999999999;2$y"sv)
        d.feed(static_cast<std::uint8_t>(c), [&](const input_event& e) {
            ++seen;
            EXPECT_EQ(e.type, input_event::kind::reply);
            // Keeps the raw number, so the range check below needs no text to be parsed back.
            mode = e.mode;
        });
    // Shows that the sink ran at all; otherwise the checks inside it would pass by never being
    // reached.
    EXPECT_EQ(seen, 1U);
    EXPECT_GT(mode, 65535); // stays large: never wraps to a small or negative mode
}

// The device attributes, whatever the count of their numbers (the first
// four are kept), and the DCS answers with their text.
TEST(Decoder, AnswersOfEveryKindAreReplies) {
    // The three characters "1+r" in front bring the body to exactly max_text bytes, the longest
    // this test expects to be kept.
    const std::string long_text(decoder::max_text - 3, 'a');
    const std::string longest = "\033P1+r" + long_text + "\033\\";
    // The text excludes the leading digit and marker: "1$r0;1m" gives value 1 and text "0;1m".
    // With no text the word ends in a space, as in "status 0 ". An answer may end in ST or BEL,
    // and the key after it must still be read.
    const std::vector<decode_case> cases = {
        {"DA1 of xterm", "\033[?64;1;2;6;9;15;16;17;18;21;22;28c", {"da1 64;1;2;6"}},
        {"DA1 of the Linux console", "\033[?6c", {"da1 6"}},
        {"DA1 then a key", "\033[?62;22cz", {"da1 62;22", key('z')}},
        {"DA2", "\033[>41;379;0c", {"da2 41;379;0"}},
        {"XTVERSION, ST", "\033P>|XTerm(379)\033\\", {"version XTerm(379)"}},
        {"XTVERSION, BEL", "\033P>|tmux 3.3a\a", {"version tmux 3.3a"}},
        {"DECRQSS valid", "\033P1$r0;1m\033\\", {"status 1 0;1m"}},
        {"DECRQSS not valid", "\033P0$r\033\\", {"status 0 "}},
        {"XTGETTCAP known", "\033P1+r524742=38\033\\", {"cap 1 524742=38"}},
        {"XTGETTCAP unknown", "\033P0+r5463\033\\", {"cap 0 5463"}},
        {"longest kept", longest, {"cap 1 " + long_text}},
        {"answer then key", "\033P>|foot(1.16)\033\\\033[A", {"version foot(1.16)", ext(72)}},
        {"unknown DCS", "\033Pq#0;2;0;0;0~-\033\\z", {key('z')}},
        {"DCS with another digit", "\033P2$rx\033\\z", {key('z')}},
        {"OSC is no answer", "\033]11;rgb:0000/0000/0000\033\\z", {key('z')}},
        {"DA with an intermediate", "\033[?6$cz", {key('z')}},
        {"DA3 is left out", "\033[=0c z", {key(' '), key('z')}},
    };
    for (const decode_case& c : cases) check_every_split(c);
}

// A DCS longer than is kept is read to its end, dropped, and nothing leaks.
TEST(Decoder, OverlongDcsIsDropped) {
    // One byte over the limit even before the "1+r" or ">|" in front is counted.
    const std::string text(decoder::max_text + 1, 'b');
    EXPECT_EQ(decode("\033P1+r" + text + "\033\\z"), (events{key('z')}));
    // Far past the limit, where a decoder that stopped reading would let the remaining letters
    // through as keys.
    EXPECT_EQ(decode("\033P>|" + std::string(100000, 'v') + "\033\\z"), (events{key('z')}));
    // The next answer is read whole again.
    EXPECT_EQ(decode("\033P>|" + text + "\033\\\033P>|x\033\\"), (events{"version x"}));
}

// --- bad input -----------------------------------------------------------

TEST(Decoder, InvalidUtf8IsSwallowedWhole) {
    const std::vector<decode_case> cases = {
        {"overlong two bytes",
         "\xC0\xAF"
         "z",
         {key('z')}},
        {"overlong C1",
         "\xC1\xBF"
         "z",
         {key('z')}},
        {"overlong three bytes",
         "\xE0\x80\xAF"
         "z",
         {key('z')}},
        {"overlong four bytes",
         "\xF0\x80\x80\xAF"
         "z",
         {key('z')}},
        {"high surrogate",
         "\xED\xA0\x80"
         "z",
         {key('z')}},
        {"low surrogate",
         "\xED\xBF\xBF"
         "z",
         {key('z')}},
        {"past U+10FFFF",
         "\xF4\x90\x80\x80"
         "z",
         {key('z')}},
        {"lead byte F5",
         "\xF5\x80\x80\x80"
         "z",
         {key('z')}},
        {"bytes FE and FF",
         "\xFE\xFF"
         "z",
         {key('z')}},
        {"stray continuations",
         "\x80\xBF"
         "z",
         {key('z')}},
        {"C1 control as UTF-8",
         "\xC2\x9B"
         "z",
         {key('z')}},
        {"lead cut by another lead", "\xC3\xC3\xA7", {key(0x87)}},
        {"lead cut by ASCII",
         "\xC3"
         "a",
         {key('a')}},
        {"three-byte lead cut by a sequence", "\xE2\x82\033[A", {ext(72)}},
        {"four-byte lead cut by Enter", "\xF0\x9F\x98\r", {key(13)}},
    };
    for (const decode_case& c : cases) check_every_split(c);
}

// NUL is Ctrl-Space or Ctrl-@, which the PC gives as Ctrl-2: 0, 3.
TEST(Decoder, NulIsCtrlTwo) {
    EXPECT_EQ(decode("\0a\0\0"sv), (events{ext(3), key('a'), ext(3), ext(3)}));
    EXPECT_EQ(decode("\033\0"sv), (events{key(27), ext(3)}));
    EXPECT_EQ(decode("\033[1\0A"sv), (events{ext(3), key('A')})); // a NUL cuts the sequence short
}

TEST(Decoder, LoneEscWaitsForThePause) {
    decoder d;
    events out;
    feed(d, "\033", out);
    EXPECT_TRUE(out.empty());
    // Pending without an event is what tells a caller to wait, and the timeout then decides that
    // it was the Esc key.
    EXPECT_TRUE(d.pending());
    pause(d, out);
    EXPECT_EQ(out, (events{key(27)}));
    EXPECT_FALSE(d.pending());

    out.clear();
    feed(d, "\033", out);
    pause(d, out);
    // The pause has already used up the Esc, so "[A" is ordinary typing and not the end of an Up
    // key.
    feed(d, "[A\033", out);
    pause(d, out);
    EXPECT_EQ(out, (events{key(27), key('['), key('A'), key(27)}));

    out.clear();
    // Two Esc bytes must give two keys, neither merged nor lost at the pause.
    feed(d, "\033\033", out);
    pause(d, out);
    EXPECT_EQ(out, (events{key(27), key(27)}));
}

// How long each unfinished start waits for its next byte: a lone Esc only a
// moment, anything an introducer began a second; a string a second only
// while an answer is owed, for with none owed its Esc and letter were typed.
TEST(Decoder, ALoneEscWaitsAMomentWhatAnIntroducerBeganASecond) {
    struct row {
        std::string_view bytes;
        long owed, not_owed;
    };
    constexpr long esc = decoder::escape_timeout_us, seq = decoder::sequence_timeout_us;
    constexpr long owed_esc = decoder::owed_escape_timeout_us;
    const row rows[] = {
        {"\033", owed_esc, esc},  {"\033[", seq, seq},        {"\033O", seq, seq},
        {"\033[<0;3", seq, seq},  {"\033[1;5", seq, seq},     {"\033[[", seq, seq},
        {"\033[M ", seq, seq},    {"\xC3", seq, seq},         {"\xE2\x82", seq, seq},
        {"\033P>|XTe", seq, esc}, {"\033]11;rgb:", seq, esc}, {"\033P1$r\033", seq, esc},
    };
    static_assert(esc == 25'000 && owed_esc == 100'000 && seq == 1'000'000);
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(std::string(r.bytes)));
        decoder d;
        events out;
        feed(d, r.bytes, out);
        ASSERT_TRUE(d.pending());
        EXPECT_EQ(d.timeout_us(true), r.owed);
        EXPECT_EQ(d.timeout_us(false), r.not_owed);
    }
}

// A pause inside a sequence drops what came so far; what follows is read
// as fresh input.
TEST(Decoder, PauseDropsAnUnfinishedSequence) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"\033[1;5", "A"}, {"\033[<0;10", ";5M"},  {"\033]11;rgb:", "x"}, {"\033P1$r", "\\"},
        {"\033[M ", "!!"}, {"\033[?2026;2$", "y"}, {"\xE2\x82", "\xAC"},  {"\033]0;t\033", "\\"},
    };
    const std::vector<events> expected = {
        {key('A')},
        {key(';'), key('5'), key('M')},
        {key('x')},
        {key('\\')},
        {key('!'), key('!')},
        {key('y')},
        {},
        {key('\\')},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        decoder d;
        events out;
        feed(d, cases[i].first, out);
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(d.pending());
        pause(d, out);
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(d.pending());
        feed(d, cases[i].second, out);
        EXPECT_EQ(out, expected[i]);
    }
}

TEST(Decoder, ControlByteCutsASequenceShort) {
    EXPECT_EQ(decode("\033[1;\r"), (events{key(13)}));
    EXPECT_EQ(decode("\033[<0;5;\033[B"), (events{ext(80)}));
    EXPECT_EQ(decode("\033O\t"), (events{key(27), key('O'), key(9)})) << "Alt and O, then Tab";
    EXPECT_EQ(decode("\033[[\x7f"), (events{key(27), key('['), key('['), key(8)}));
    EXPECT_EQ(decode("\033[1\xC3\xA7"), (events{key(0x87)}));
}

// More parameter bytes than any buffer would hold: read to the final byte,
// dropped, and nothing allocated on the way.
TEST(Decoder, OverlongSequencesAreReadToTheirEnd) {
    std::string many_params = "\033[";
    // 20000 rounds add 40000 bytes. The final A must not make this an Up key, since the parameter
    // list is too long.
    for (int i = 0; i < 20000; ++i) many_params += "1;";
    many_params += "Az";
    std::string long_number = "\033[" + std::string(100000, '9') + "~z";
    // The sevens saturate at column 4096, while the leading zeros add nothing, so the row is 5.
    std::string long_sgr = "\033[<0;" + std::string(50000, '7') + ";" + std::string(50000, '0') + "5Mz";
    std::string long_osc = "\033]52;c;" + std::string(200000, 'Q') + "\az";

    // Taken after the inputs are built, whose strings allocate, and before the decoder is made, so
    // its construction is measured too.
    const std::size_t before = allocations;
    decoder d;
    int zs = 0, others = 0;
    const auto count = [&](const input_event& e) {
        // The conditional picks one of the two counters and the increment applies to it. Storing
        // events instead would allocate and spoil the measurement.
        ++(e.type == input_event::kind::key && e.code == 'z' ? zs : others);
    };
    // One decoder reads all three, so each 'z' also shows that the sequence before it left nothing
    // behind. `long_sgr` is checked apart, because decode() collects into a vector, which
    // allocates.
    for (const std::string* s : {&many_params, &long_number, &long_osc})
        for (const char c : *s) d.feed(static_cast<std::uint8_t>(c), count);
    EXPECT_EQ(allocations, before);
    EXPECT_EQ(zs, 3);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(decode(long_sgr), (events{mouse(4096, 5, 1), key('z')}));
}

// Nothing queues inside: every event of a long paste reaches the sink, in
// order (the key queue behind it is what drops, as the PC's buffer does).
TEST(Decoder, EveryEventOfALongPasteReachesTheSink) {
    std::string typed;
    // Gives the characters from '!' (33) to 'z' (33 + 89 = 122), so no Esc, DEL or byte outside
    // ASCII gets in and each byte is one key.
    for (int i = 0; i < 300; ++i) typed += static_cast<char>('!' + i % 90);
    typed += "\033[A";
    const events out = decode(typed);
    // 300 characters and one Up key. This must hold before the loop below indexes the events.
    ASSERT_EQ(out.size(), 301U);
    for (std::size_t i = 0; i < 300; ++i) EXPECT_EQ(out[i], key(typed[i])) << i;
    EXPECT_EQ(out.back(), ext(72));
}

TEST(Decoder, HeldButtonsFollowEveryReport) {
    decoder d;
    events out;
    // Many keys come first, to show that the held buttons do not depend on how much was decoded
    // before.
    for (int i = 0; i < 300; ++i) feed(d, "x", out);
    feed(d, "\033[<0;1;1M", out);
    feed(d, "\033[<64;3;3M", out); // the wheel changes nothing held
    // The wheel report carries its own cell, 3,3, but the left button still held from the press at
    // 1,1.
    EXPECT_EQ(out.back(), mouse(3, 3, 1));
}

// A mebibyte of random bytes mixed with pieces of real sequences, with a
// pause now and then: nothing crashes, every event is a PC key, a mouse
// report on the screen or a reply, and the decoder allocates nothing.
TEST(Decoder, RandomPasteGivesOnlyValidEvents) {
    constexpr std::array<std::string_view, 22> pieces = {
        "\033", "\033[", "\033O",    "\033[<", "\033[?", "\033]", "\033[M", ";",   "~",  "$y", "M",
        "m",    "\xC3",  "\xE2\x82", "\a",     "\033\\", "\033P", ">|",     "1+r", "$r", "c",  "\033[>"};
    // A fixed seed gives the same paste on every run, so a failure can be repeated.
    std::mt19937 rng(857);
    std::string paste;
    while (paste.size() < (1u << 20)) {
        const unsigned r = rng();
        // The two lowest bits choose the kind: a quarter pieces, a quarter numbers from 0 to 4999
        // and half single bytes. The content comes from bits 8 and up, so it does not follow from
        // the choice.
        if (r % 4 == 0) paste += pieces[(r >> 8) % pieces.size()];
        else if (r % 4 == 1) paste += std::to_string((r >> 8) % 5000);
        else paste += static_cast<char>(r >> 8);
    }

    const std::size_t before = allocations;
    decoder d;
    std::size_t bad = 0, seen = 0;
    // Only counts, since building a word for each event would allocate and make the check below
    // fail.
    const auto check = [&](const input_event& e) {
        ++seen;
        bad += valid(e) ? 0 : 1;
    };
    for (std::size_t i = 0; i < paste.size(); ++i) {
        d.feed(static_cast<std::uint8_t>(paste[i]), check);
        // At bytes 0, 997, 1994 and so on, wherever the decoder happens to be, so pauses fall in
        // the middle of sequences too.
        if (i % 997 == 0) d.timeout(check);
    }
    // The paste may end inside a sequence. This last pause settles it, and the closing check on
    // pending() relies on that.
    d.timeout(check);
    EXPECT_EQ(allocations, before);
    EXPECT_EQ(bad, 0u);
    // Guards against an empty success: a decoder that dropped everything would have no bad events
    // either.
    EXPECT_GT(seen, 1000u);
    EXPECT_FALSE(d.pending());
}

} // namespace

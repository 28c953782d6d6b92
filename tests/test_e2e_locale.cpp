// SPDX-License-Identifier: GPL-2.0-or-later
// Both programs in a locale whose character set is not UTF-8, beside the
// same program in UTF-8: every cell of the first screen is the UTF-8 run's
// glyph in that set, or its stand-in (the DEC line-drawing set for the box
// lines, a blank on its colour for a block, the ASCII table for the rest),
// in the same place and colours, and no byte the terminal would misread is
// written. The C locale (ASCII) needs nothing; ISO-8859-9, the Turkish set,
// is generated for the test into a directory of its own (LOCPATH).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "console/vt/charset.hpp"
#include "e2e_checks.hpp"
#include "e2e_program.hpp"

using namespace e2e;

namespace {

// The Turkish locale in ISO-8859-9, in a directory of its own (LOCPATH);
// empty when it cannot be made.
std::string turkish_locale_dir() {
    static const std::string dir = pty_util::made_locale_dir("tr_TR", "ISO-8859-9", "LC_CTYPE");
    return dir;
}

struct locale_case {
    const char* name;
    const char* lc_all;
    const char* codeset;
    bool needs_turkish_dir;
};

// The DEC special graphics characters as libvterm shows them.
char32_t line_drawing(char c) {
    switch (c) {
    case 'j': return U'┘';
    case 'k': return U'┐';
    case 'l': return U'┌';
    case 'm': return U'└';
    case 'n': return U'┼';
    case 'q': return U'─';
    case 't': return U'├';
    case 'u': return U'┤';
    case 'v': return U'┴';
    case 'w': return U'┬';
    case 'x': return U'│';
    case 'a': return U'▒';
    default: return 0;
    }
}

int byte_of(char32_t u) {
    for (int b = 0x20; b < 0x100; ++b)
        if (cp857::glyph(static_cast<std::uint8_t>(b)) == u) return b;
    for (int b = 0; b < 0x20; ++b)
        if (cp857::glyph(static_cast<std::uint8_t>(b)) == u) return b;
    return -1;
}

// Every cell of `other` is the cell of `utf8` as its set shows it.
void expect_same_picture(const program& utf8, const program& other, const console::glyph_table& t, int rows) {
    int differ = 0;
    for (int y = 1; y <= rows; ++y)
        for (int x = 1; x <= 80; ++x) {
            const shown_cell u = utf8.screen.at(x, y);
            const shown_cell o = other.screen.at(x, y);
            const int b = byte_of(u.ch);
            ASSERT_GE(b, 0) << "at " << x << "," << y;
            const console::glyph_bytes& g = t[static_cast<std::size_t>(b)];
            char32_t want = U' ';
            if (g.line_drawing) want = line_drawing(g.bytes[0]);
            else if (g.size > 0)
                want = static_cast<unsigned char>(g.bytes[0]) & 0x7F; // the emulator's 7 bits
            // A blank shows its background alone.
            const bool ok = o.ch == want && (g.size == 0    ? o.bg == u.fg
                                             : want == U' ' ? o.bg == u.bg
                                                            : (o.fg == u.fg && o.bg == u.bg));
            if (!ok && ++differ <= 5)
                ADD_FAILURE() << "at " << x << "," << y << ": U+" << std::hex << static_cast<int>(u.ch)
                              << " shown as U+" << static_cast<int>(o.ch) << ", wanted U+"
                              << static_cast<int>(want);
        }
    EXPECT_EQ(differ, 0);
}

} // namespace

class Locale : public ::testing::TestWithParam<locale_case> {};

// Both programs, in each set: the first screen laid out as in UTF-8.
TEST_P(Locale, FirstScreensAsInUtf8) {
    const locale_case& c = GetParam();
    pty_util::environment env{{"LC_ALL", c.lc_all}, {"LANG", std::nullopt}, {"LC_CTYPE", std::nullopt}};
    if (c.needs_turkish_dir) {
        const std::string dir = turkish_locale_dir();
        if (dir.empty())
            GTEST_SKIP() << "localedef could not make tr_TR.ISO-8859-9 (Debian's locales package)";
        env.emplace_back("LOCPATH", dir);
    }
    const console::glyph_table t = console::glyphs_for(c.codeset);
    struct one {
        const std::string& binary;
        int rows;
        std::function<bool(const program&)> up; // the first screen is drawn whole
    };
    const one programs[] = {
        // The Ç of ÇIKIŞ in the menu, the Ç of its panel: in whatever the set makes of it.
        {reelmatik_binary, 25, [](const program& p) { return p.screen.at(62, 8).ch != U' '; }},
        {cizim_binary, 50, [](const program& p) { return p.screen.at(1, 46).ch != U' '; }},
    };
    for (const one& pr : programs) {
        run_options u;
        u.rows = pr.rows;
        u.colorterm = "truecolor";
        u.extra_env = {{"LC_ALL", "C.UTF-8"}, {"LANG", std::nullopt}, {"LC_CTYPE", std::nullopt}};
        run_options o = u;
        o.extra_env = env;
        o.utf8 = false;
        program a(pr.binary, u);
        program b(pr.binary, o);
        ASSERT_TRUE(a.wait_until([&] { return pr.up(a); }, 12000)) << readable(a.written());
        ASSERT_TRUE(b.wait_until([&] { return pr.up(b); }, 12000)) << readable(b.written());
        a.pump(200);
        expect_same_picture(a, b, t, pr.rows);
        for (const char ch : b.written()) {
            const auto v = static_cast<unsigned char>(ch);
            EXPECT_FALSE(v >= 0x80 && v < 0xA0) << "a C1 control";
            if (std::string_view(c.codeset) == "ANSI_X3.4-1968") {
                EXPECT_LT(v, 0x80);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, Locale,
                         ::testing::Values(locale_case{"C", "C", "ANSI_X3.4-1968", false},
                                           locale_case{"Turkish", "tr_TR.ISO-8859-9", "ISO-8859-9", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The caller's locale reaches no program a test starts: with the test
// itself in the C locale, a program started in the environment the kit
// gives (a UTF-8 locale) still writes its Turkish letters, not their ASCII
// stand-ins.
TEST(CallersLocale, ReachesNoProgramTheTestStarts) {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::optional<std::string>> saved;
    for (const char* n : names) {
        const char* v = std::getenv(n);
        saved.push_back(v != nullptr ? std::optional<std::string>(v) : std::nullopt);
        ::setenv(n, "C", 1);
    }
    run_options o;
    o.args = {"--help"};
    program p(cizim_binary, o);
    const int status = p.wait_exit(3000);
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
        else ::unsetenv(names[i]);
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(p.written().find("ÇIKIŞ"), std::string::npos) << readable(p.written(), 400);
}

// In ISO-8859-9 the terminal sends the locale's letters as one byte each:
// ş (FEh) ends the help page as any key does, and so do the keypad's 5, a
// key the PC never had and Alt and [ (Esc [ with nothing after it, which
// its wait of a second ends).
TEST(Locale, EveryKeyEndsTheHelpPageInTheTurkishSet) {
    const std::string dir = turkish_locale_dir();
    if (dir.empty()) GTEST_SKIP() << "localedef could not make tr_TR.ISO-8859-9 (Debian's locales package)";
    run_options o;
    o.colorterm = "truecolor";
    o.extra_env = {
        {"LC_ALL", "tr_TR.ISO-8859-9"}, {"LANG", std::nullopt}, {"LC_CTYPE", std::nullopt}, {"LOCPATH", dir}};
    o.utf8 = false;
    program p(reelmatik_binary, o);
    const auto play_screen = [&] { return p.screen.text(55, 21, 4) == "KAZA"; };
    const auto help = [&] { return p.screen.text(10, 6, 10) == "-- Oyun Na"; };
    ASSERT_TRUE(p.wait_until(play_screen, 12000)) << readable(p.written());
    p.type_raw("\x1b[B\x1b[B\x1b[B"); // the help item
    for (const std::string_view k : {"\xFE", "\x1b[E", "\x1b[25~", "\x1b["}) {
        SCOPED_TRACE(readable(k));
        p.type_raw("\r");
        ASSERT_TRUE(p.wait_until(help, 3000));
        p.type_raw(k);
        EXPECT_TRUE(p.wait_until([&] { return play_screen() && !help(); }, 2500));
    }
}

// SPDX-License-Identifier: GPL-2.0-or-later
// Both Windows programs under Wine, in Wine's console on a pseudo-terminal:
// each picture cell by cell against the headless host's frames of the same
// program, the keys typed on the terminal as the console's key records, the
// exit status, the console given back with the last picture kept, Ctrl-C,
// keys behind the too-small notice, the command line, and cizim on a
// console that has no mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/wait.h>

#include "console/headless/host.hpp"
#include "reelmatik_testing.hpp"
#include "wine_support.hpp"

namespace {

using console::headless_host;
namespace term = console::term;

// The headless run of reelmatik with `keys` typed a minute in (long after
// the opening): the picture it stands at when the keys run out, or at its end.
wine::picture reelmatik_after(const std::vector<std::string>& keys) {
    headless_host h;
    std::int64_t at = 60'000;
    for (const std::string& k : keys) h.input_at(at += 10'000, k);
    wine::picture p;
    console::run(h, reelmatik::main, [&p](console::session& s) { p = wine::picture(s.model); });
    return p;
}

// The opening's last picture in the 40-column mode (the winking face), which
// stands for a second before the play screen.
wine::picture opening_end() {
    headless_host::options o;
    o.keep_frames = true;
    headless_host h(o);
    console::run(h, reelmatik::main);
    wine::picture p;
    for (const auto& f : h.kept_frames())
        if (f.cols == 40) p = f;
    return p;
}

const std::string up(term::up), down(term::down), enter(term::enter);

// A game from the opening to the goodbye: each picture as the headless host
// has it, the arrows, Enter and a Turkish letter typed on the terminal (Wine
// gives the console key records of them), status 0, and the last picture
// left above the prompt, the top row given to the prompt's line.
TEST(Wine, ReelmatikPlaysAsTheHeadlessHostShowsIt) {
    const wine::picture opening = opening_end();
    const wine::picture menu = reelmatik_after({});
    const wine::picture help = reelmatik_after({up + up + up + enter});
    const wine::picture goodbye = reelmatik_after({up + up + up + enter, " ", down + down + enter});
    ASSERT_EQ(opening.cols, 40);

    wine::program game("reelmatik");
    EXPECT_EQ(game.wait_for_picture(opening, 40'000), "") << "the opening's end";
    EXPECT_EQ(game.wait_for_picture(menu, 20'000), "") << "the play screen";
    EXPECT_FALSE(game.screen.cursor_visible());
    game.type(up + up + up + enter);
    EXPECT_EQ(game.wait_for_picture(help, 20'000), "") << "the help page";
    game.type("ğ"); // any key ends the page: a Turkish letter typed in UTF-8 is one
    EXPECT_EQ(game.wait_for_picture(menu, 20'000), "") << "the play screen again";
    game.type(down + down + enter);
    const int status = game.wait_exit(20'000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);

    game.pump(500);
    EXPECT_EQ(wine::differences(game.screen, goodbye, 2, 1), "") << "the last picture, kept";
    EXPECT_TRUE(game.screen.cursor_visible());
    EXPECT_EQ(game.screen.cursor(), (std::pair<int, int>{1, 25}));
}

// Ctrl-C goes to the console's control handler: the console is given back
// (the cursor shown again) and the program ends as Windows ends one on
// Ctrl-C (STATUS_CONTROL_C_EXIT, of which Wine keeps the low byte).
TEST(Wine, CtrlCGivesTheConsoleBack) {
    wine::program game("reelmatik");
    ASSERT_TRUE(game.wait_until([&] { return game.screen.text(33, 10, 1) == "S"; }, 40'000)) << "no opening";
    EXPECT_FALSE(game.screen.cursor_visible());
    game.type("\x03");
    const int status = game.wait_exit(20'000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0xC000013A & 0xFF);
    EXPECT_TRUE(game.screen.cursor_visible());
}

// Behind the too-small notice the game runs on, and the keys typed there act
// on nothing: on a console of 24 rows the way out, chosen again and again
// for longer than the opening lasts, does not end it; Ctrl-C still does.
TEST(Wine, KeysBehindTheNoticeActOnNothing) {
    wine::program game("reelmatik", {}, {{"LANGUAGE", "tr"}}, 80, 24);
    ASSERT_TRUE(
        game.wait_until([&] { return game.child->out.find("80x25 gerekli") != std::string::npos; }, 40'000))
        << "no notice";
    for (int i = 0; i < 14; ++i) {
        game.type(down + down + enter);
        game.pump(1'500);
    }
    EXPECT_EQ(game.wait_exit(0), -1) << "a key behind the notice ended the game";
    game.type("\x03");
    const int status = game.wait_exit(20'000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0xC000013A & 0xFF);
}

// Wine's console on a terminal gives no mouse records: cizim says so on
// standard error, in the user's language, and ends with status 1; on a
// terminal smaller than 80x50 the console first says the size it needs.
TEST(Wine, CizimWithoutAMouseSaysSo) {
    struct language_case {
        const char* language;
        int rows;
        const char* said;
        const char* notice; // the too-small notice, if any
    };
    const language_case cases[] = {
        {"en", 50, "cizim: this console reports no mouse: run the program in a console window\n", nullptr},
        {"tr", 50, "cizim: bu konsol fareyi bildirmiyor: programı bir konsol penceresinde çalıştırın\n",
         nullptr},
        {"tr", 25, "cizim: bu konsol fareyi bildirmiyor", "uçbirim çok küçük: 80x50 gerekli"},
    };
    for (const language_case& c : cases) {
        wine::program cizim("cizim", {}, {{"LANGUAGE", c.language}}, 80, c.rows);
        const int status = cizim.wait_exit(30'000);
        ASSERT_TRUE(WIFEXITED(status)) << c.language << " " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.language;
        EXPECT_NE(cizim.child->error_output().find(c.said), std::string::npos) << c.language;
        if (c.notice != nullptr) {
            EXPECT_NE(cizim.child->out.find(c.notice), std::string::npos) << c.rows;
        }
    }
}

// The command line as on a terminal, the answers in the user's language.
TEST(Wine, CommandLineAnswers) {
    struct argument_case {
        std::vector<std::string> args;
        const char* language;
        int status;
        const char* out; // on the console
        const char* err; // on standard error
    };
    const argument_case cases[] = {
        {{"--help"}, "en", 0, "Usage: reelmatik [OPTION]", ""},
        {{"--help"}, "tr", 0, "Kullanım: reelmatik [SEÇENEK]", ""},
        {{"--version"}, "en", 0, "reelmatik (reelmatik) 1.0", ""},
        {{"--bogus"},
         "en",
         2,
         "",
         "reelmatik: unrecognized option '--bogus'\nTry 'reelmatik --help' for more"},
        {{"gğ"}, "tr", 2, "", "reelmatik: fazladan işlenen 'gğ'\n"},
    };
    for (const argument_case& c : cases) {
        wine::program p("reelmatik", c.args, {{"LANGUAGE", c.language}});
        const int status = p.wait_exit(30'000);
        ASSERT_TRUE(WIFEXITED(status)) << c.args[0] << " " << status;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args[0];
        EXPECT_NE(p.child->out.find(c.out), std::string::npos) << c.args[0] << ": " << p.child->out;
        EXPECT_NE(p.child->error_output().find(c.err), std::string::npos) << c.args[0];
    }
}

} // namespace

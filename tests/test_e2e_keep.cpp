// SPDX-License-Identifier: GPL-2.0-or-later
// cizim --save and --open end to end, the real binary in a pseudo-terminal:
// a drawing saved at the exit mark comes back on the next start's canvas
// and is saved again; a file that is not one of ours, or a place that
// cannot take one, is refused with one line and status 2 before the
// terminal is touched; a save that fails at the end is said after the
// terminal is given back, with status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "console/terminal/keep.hpp"
#include "e2e_checks.hpp"
#include "e2e_program.hpp"

using namespace e2e;

namespace {

constexpr int left_button = 1;
constexpr depth d = depth::truecolor;
// Left column, top row, width and height, counted from 1: it spans columns 13 to 79 (13 + 67 - 1)
// and rows 9 to 48 (9 + 40 - 1).
constexpr console::canvas_area canvas{13, 9, 67, 40};

// The locale is fixed because the tests compare whole error lines, which end in system texts such
// as "Is a directory" that another language would translate.
run_options drawing_with(std::vector<std::string> args) {
    run_options o;
    o.rows = 50;
    o.colorterm = "truecolor";
    o.args = std::move(args);
    o.extra_env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"LANGUAGE", std::nullopt}};
    return o;
}

// (79, 48) is the canvas's last cell, bottom right, and (1, 46) lies in the panel outside it, so
// both parts must be drawn before a test sends input.
bool started_up(const program& p) {
    return seen_glyph(p.screen.at(79, 48)) == U'█' && p.screen.at(1, 46).ch == U'Ç';
}

// A full block covers its background, so when the look reports the background as hidden the
// foreground alone decides.
bool shows(const program& p, int x, int y, int fg, int bg) {
    const pc_look l = look(p.screen, x, y, 80, d);
    return l.ch == U'█' && l.fg == fg && (l.bg == bg || l.bg_hidden);
}

// A file that cannot be opened reads as no bytes, so decode gets an empty vector and the caller
// sees its verdict.
std::optional<std::vector<console::cell>> canvas_in(const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(f), {}};
    return console::keep::decode(png, canvas);
}

// Held at (x, y) until `done` shows, then let go.
bool hold_until(program& p, int x, int y, const std::function<bool()>& done) {
    p.mouse_move(x, y);
    p.mouse_button(left_button, true);
    const bool ok = p.wait_until(done, 3000);
    // Let go even after a timeout, so that a failed wait does not leave the button down.
    p.mouse_button(left_button, false);
    return ok;
}

// The press alone has to end the program, so no release is sent. A wait that times out gives -1,
// which fails the callers' WIFEXITED check.
int quit_by_the_exit_mark(program& p) {
    p.mouse_move(78, 1);
    p.mouse_button(left_button, true);
    return p.wait_exit(3000);
}

class Keeping : public ::testing::Test {
protected:
    std::filesystem::path folder;
    void SetUp() override {
        std::string t = (std::filesystem::temp_directory_path() / "cizim-keep.XXXXXX").string();
        // mkdtemp writes the final name over the X's, hence the mutable string; folder is set only
        // once the directory exists.
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        folder = t;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string in(const std::string& name) const { return (folder / name).string(); }
};

TEST_F(Keeping, ADrawingSavedComesBackAndIsSavedAgain) {
    const std::string first = in("first.png");
    const std::string second = in("second.png");
    {
        program p(cizim_binary, drawing_with({"--save", first}));
        ASSERT_TRUE(p.wait_until([&] { return started_up(p); })) << readable(p.written());
        p.mouse_move(7, 15); // red
        p.mouse_button(left_button, true);
        p.pump(300);
        p.mouse_button(left_button, false);
        // The cell under the pointer shows with its colours inverted: red on black, 4 on 0,
        // appears as 4 ^ 7 = 3 on 0 ^ 7 = 7.
        ASSERT_TRUE(hold_until(p, 30, 20, [&] { return shows(p, 30, 20, 4 ^ 7, 7); }));
        const int status = quit_by_the_exit_mark(p);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(same_settings(p.pty->settings(), p.pty->before));
        EXPECT_EQ(p.pty->error_output(), "");
    }
    const auto saved = canvas_in(first);
    ASSERT_TRUE(saved.has_value()) << "no drawing of ours in " << first;
    // Cells run row by row from the canvas's corner: 17 + 11 * 67 = 754. The attribute is plain
    // red on black, so the pointer's inversion must not reach the file.
    EXPECT_EQ((*saved)[(30 - 13) + (20 - 9) * 67].attr, 0x04);

    // The options are joined to their values with '=' here, where the first run passed them as
    // separate arguments.
    program p(cizim_binary, drawing_with({"--open=" + first, "--save=" + second}));
    ASSERT_TRUE(p.wait_until([&] { return started_up(p); })) << readable(p.written());
    // The mouse has not been moved in this run, so the cell shows its own colours, 4 on 0, without
    // inversion.
    ASSERT_TRUE(p.wait_until([&] { return shows(p, 30, 20, 4, 0); })) << "the red cell is not back";
    EXPECT_TRUE(shows(p, 31, 20, 15, 0));
    EXPECT_TRUE(shows(p, 3, 13, 1, 0)) << "the panel as ever";
    // Ending by a signal must save too, and the program must still be seen to die of that signal.
    p.signal(SIGTERM);
    const int status = p.wait_exit(3000);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // saved is known to hold a value, so a missing or unreadable second file cannot compare equal.
    EXPECT_EQ(canvas_in(second), saved);
}

// Each refused before anything reaches the terminal: one line naming the
// file (its control characters as '?'), status 2.
TEST_F(Keeping, FilesAndPlacesThatCannotBeUsedAreRefusedFirst) {
    {
        std::ofstream(in("notes.txt")) << "not a picture\n";
        // The PNG signature with nothing after it: the right first bytes alone must not be enough.
        std::ofstream(in("other.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n";
        std::filesystem::create_directory(in("folder"));
    }
    const std::string escape_name = in("\x1b[31mred.png");
    std::ofstream(escape_name) << "x";
    const struct {
        std::vector<std::string> args;
        // What is expected on the error output, less the final newline; the case of the missing
        // argument has a second line inside it.
        std::string line;
    } cases[] = {
        {{"--open", in("notes.txt")}, "cizim: '" + in("notes.txt") + "' is not a picture saved by cizim"},
        {{"--open", in("other.png")}, "cizim: '" + in("other.png") + "' is not a picture saved by cizim"},
        {{"--open", in("folder")}, "cizim: cannot open '" + in("folder") + "': Is a directory"},
        {{"--open", in("missing.png")},
         "cizim: cannot open '" + in("missing.png") + "': No such file or directory"},
        {{"--open", escape_name}, "cizim: '" + in("?[31mred.png") + "' is not a picture saved by cizim"},
        {{"--save", in("folder")}, "cizim: cannot save in '" + in("folder") + "': Is a directory"},
        {{"--save", "/dev/null"}, "cizim: cannot save in '/dev/null': not a regular file"},
        {{"--save", in("no/such.png")},
         "cizim: cannot save in '" + in("no/such.png") + "': No such file or directory"},
        {{"--save"}, "cizim: option '--save' requires a file\nTry 'cizim --help' for more information."},
    };
    std::vector<std::unique_ptr<program>> ps;
    // All are started before any is waited for, so the cases run side by side.
    for (const auto& c : cases) ps.push_back(std::make_unique<program>(cizim_binary, drawing_with(c.args)));
    for (std::size_t i = 0; i < ps.size(); ++i) {
        SCOPED_TRACE(cases[i].line);
        program& p = *ps[i];
        const int status = p.wait_exit(3000);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_EQ(p.pty->error_output(), cases[i].line + "\n");
        EXPECT_EQ(p.written(), "") << "the terminal was touched";
        EXPECT_TRUE(same_settings(p.pty->settings(), p.pty->before));
    }
    // Refusing /dev/null must not lead to a file beside it with the extension added.
    EXPECT_FALSE(std::filesystem::exists("/dev/null.png"));
}

TEST_F(Keeping, ASaveThatFailsAtTheEndIsSaidAfterTheTerminalIsGivenBack) {
    std::filesystem::create_directory(in("going"));
    const std::string file = in("going/drawing.png");
    program p(cizim_binary, drawing_with({"--save", file}));
    ASSERT_TRUE(p.wait_until([&] { return started_up(p); })) << readable(p.written());
    // The folder has to exist at the start, or --save would be refused with status 2; removed once
    // the screen is up, it makes only the final save fail.
    std::filesystem::remove_all(in("going"));
    const int status = quit_by_the_exit_mark(p);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(p.pty->error_output(),
              "cizim: cannot save the drawing in '" + file + "': No such file or directory\n");
    EXPECT_TRUE(same_settings(p.pty->settings(), p.pty->before));
    expect_modes_undone(p.written(), true);
}

} // namespace

// SPDX-License-Identifier: GPL-2.0-or-later
// Every way out gives the terminal back, for both programs, each in its own
// pseudo-terminal with the emulator as its terminal: the normal end, Ctrl-C
// typed (with the mouse moving on), SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
// SIGVTALRM and a real-time signal sent from outside, the terminal hanging
// up, and a stop (SIGTSTP sent, Ctrl-Z typed, or SIGSTOP with the shell's
// settings put back meanwhile) followed by SIGCONT, after which the program
// goes on and its screen is drawn again; and a SIGHUP the program was
// started to ignore. Checked from the outside: the terminal's own settings
// before and after, the bytes written last, the emulator's modes and
// picture, and nothing left unread for the shell. The ways run side by
// side, so the game's opening is waited out once.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/terminal/keep.hpp"

#include "e2e_checks.hpp"
#include "e2e_program.hpp"

using namespace e2e;

namespace {

constexpr int left_button = 1;

// What differs between the two programs here.
struct subject {
    const std::string& binary;
    int rows;
    bool mouse;
    std::function<bool(const program&)> picture_up;
    cell_filter moving;                         // cells that animate while it runs
    cell_filter going_on;                       // and once it has gone on after a stop
    std::function<bool(program&)> goes_on;      // after a stop: it still does its work
    std::function<void(program&)> end_normally; // the program's own way out
};

bool game_title_up(const program& p) { return pc_text(p.screen, 23, 10, 1, 40) == "T"; }
// The title flashes letter by letter on row 10 until the name rises, at 3 s.
bool game_animates(int, int row) { return row == 10; }
// The name rises over PC columns 17 to 23, terminal columns 33 to 46.
bool game_name_rises(int col, int row) { return row == 10 || (row >= 7 && col >= 33 && col <= 46); }
bool game_goes_on(program& p) {
    return p.wait_until(
        [&] {
            for (int y = 7; y <= 25; ++y)
                if (pc_text(p.screen, 18, y, 5, 40) == "TAKIM") return true;
            return false;
        },
        5000);
}
// Typed during the opening, kept for the menu: Up gives the exit item.
void game_end(program& p) {
    p.key(VTERM_KEY_UP);
    p.key(VTERM_KEY_ENTER);
}

bool drawing_up(const program& p) {
    return seen_glyph(p.screen.at(79, 48)) == U'█' && p.screen.at(1, 46).ch == U'Ç';
}
bool drawing_goes_on(program& p) {
    p.mouse_move(40, 30);
    p.mouse_button(left_button, true);
    // Painted black under the mouse cursor shows light grey on light grey.
    const bool painted = p.wait_until([&] {
        const shown_cell c = p.screen.at(40, 30);
        const bool blank = c.ch == U' ' && !c.blink;
        return (blank || (seen_glyph(c) == U'█' && nearest_pc_colour(c.fg) == 7)) &&
               nearest_pc_colour(c.bg) == 7;
    });
    p.mouse_button(left_button, false);
    return painted;
}
void drawing_end(program& p) {
    p.mouse_move(78, 1);
    p.mouse_button(left_button, true);
}

const subject game{reelmatik_binary, 25,           false,   game_title_up, game_animates,
                   game_name_rises,  game_goes_on, game_end};
const subject drawing{cizim_binary, 50, true, drawing_up, {}, {}, drawing_goes_on, drawing_end};

enum class way {
    normal,
    ctrl_c,
    ctrl_c_mouse_moving,
    sent_signal,
    hangup,
    stop_and_continue,
    ctrl_z_and_continue,
    sigstop_and_continue,
    hangup_ignored
};

struct way_out {
    way w;
    const char* name;
    int signal; // what ends the program; 0: it exits with status 0
};

const way_out ways[] = {
    {way::normal, "normal end", 0},
    {way::ctrl_c, "Ctrl-C", SIGINT},
    {way::ctrl_c_mouse_moving, "Ctrl-C with the mouse moving on", SIGINT},
    {way::sent_signal, "SIGTERM", SIGTERM},
    {way::sent_signal, "SIGHUP", SIGHUP},
    {way::sent_signal, "SIGQUIT", SIGQUIT},
    {way::sent_signal, "SIGSEGV from outside", SIGSEGV},
    {way::sent_signal, "SIGVTALRM", SIGVTALRM},
    {way::sent_signal, "a real-time signal", SIGRTMIN + 3},
    {way::hangup, "the terminal hangs up", SIGHUP},
    {way::stop_and_continue, "SIGTSTP, then SIGCONT, then SIGTERM", SIGTERM},
    {way::ctrl_z_and_continue, "Ctrl-Z, then SIGCONT, then SIGTERM", SIGTERM},
    {way::sigstop_and_continue, "SIGSTOP, the shell's settings, SIGCONT, then SIGTERM", SIGTERM},
    {way::hangup_ignored, "SIGHUP ignored from the start, then SIGTERM", SIGTERM},
};

bool goes_on_after_a_stop(way w) {
    return w == way::stop_and_continue || w == way::ctrl_z_and_continue || w == way::sigstop_and_continue ||
           w == way::hangup_ignored;
}

bool stopped(pid_t p) {
    std::ifstream f("/proc/" + std::to_string(p) + "/stat");
    std::string line;
    std::getline(f, line);
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

void expect_status(int status, int sig) {
    if (sig == 0) {
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
    }
}

// The game's title, "S L O T" from PC column 17 of row 10, in a snapshot.
bool title_in(const std::vector<shown_cell>& picture) {
    return testkit::text(picture, 80, 17, 10, 7, 40) == "S L O T";
}

enum class stop_by { sigtstp, ctrl_z, sigstop };

// The stop gives the terminal back; the continue takes it again, draws the
// screen whole, and the program goes on; `picture` becomes what it shows then.
// A SIGSTOP gives the program no say: the shell puts its own settings back,
// and the continue must set the program's modes again all the same.
void stop_and_continue(const subject& s, program& p, std::vector<shown_cell>& picture, stop_by by) {
    const pid_t job = p.pty->foreground();
    ASSERT_GT(job, 0);
    switch (by) {
    case stop_by::sigtstp: p.signal_job(SIGTSTP); break;
    case stop_by::ctrl_z: p.type_raw("\x1a"); break;
    case stop_by::sigstop: p.signal_job(SIGSTOP); break;
    }
    ASSERT_TRUE(p.wait_until([&] { return stopped(job); }, 3000)) << "not stopped";
    p.pump(50);
    if (by == stop_by::sigstop) {
        p.pty->set_settings(p.pty->before);
    } else {
        EXPECT_TRUE(same_settings(p.pty->settings(), p.pty->before)) << "settings while stopped";
        expect_modes_undone(p.written(), s.mouse);
        expect_terminal_plain(p.screen);
    }
    const std::size_t mark = p.mark();
    p.signal_job(SIGCONT);
    // The stop held the animation, but it moves on at once after the continue.
    expect_redrawn_whole(p, mark, picture, s.going_on);
    if (!s.mouse && title_in(picture)) {
        EXPECT_EQ(pc_text(p.screen, 17, 10, 7, 40), "S L O T");
    }
    EXPECT_TRUE(raw(p.pty->settings())) << "raw again after the continue";
    EXPECT_FALSE(p.screen.cursor_visible());
    if (s.mouse) {
        EXPECT_EQ(p.screen.mouse_mode(), VTERM_PROP_MOUSE_MOVE);
    }
    EXPECT_TRUE(s.goes_on(p)) << "the program did not go on";
    p.pump(30);
    picture = p.screen.snapshot();
    p.signal_job(SIGTERM);
}

void take_way(const subject& s, const way_out& w, program& p, std::vector<shown_cell>& picture) {
    switch (w.w) {
    case way::normal: s.end_normally(p); break;
    case way::ctrl_c: p.type_raw("\x03"); break;
    case way::ctrl_c_mouse_moving:
        // Reports the terminal sends after the Ctrl-C, before it reads that
        // reporting is off (the game asks for none, so none come there).
        p.type_raw("\x03");
        for (int col = 20; col < 30; ++col) p.mouse_move(col, 20);
        break;
    case way::sent_signal: p.signal(w.signal); break;
    case way::hangup:
        ::close(p.pty->master);
        p.pty->master = -1;
        break;
    case way::stop_and_continue: stop_and_continue(s, p, picture, stop_by::sigtstp); break;
    case way::ctrl_z_and_continue: stop_and_continue(s, p, picture, stop_by::ctrl_z); break;
    case way::sigstop_and_continue: stop_and_continue(s, p, picture, stop_by::sigstop); break;
    case way::hangup_ignored:
        p.signal(SIGHUP);
        p.pump(100);
        EXPECT_TRUE(raw(p.pty->settings())) << "still the program's after the ignored SIGHUP";
        EXPECT_TRUE(s.goes_on(p)) << "the ignored SIGHUP ended the program";
        p.pump(30);
        picture = p.screen.snapshot();
        p.signal(SIGTERM);
        break;
    }
}

// With --save, every way out but a crash saves the drawing before the
// terminal is given back: the file holds the canvas as it was at the end,
// and no temporary file is left beside it.
void expect_saved(const std::string& file, const way_out& w) {
    const bool crash = w.signal == SIGSEGV;
    ASSERT_EQ(std::filesystem::exists(file), !crash) << (crash ? "saved after a crash" : "not saved");
    const std::filesystem::path path(file);
    const std::string temporary = "." + path.filename().string() + ".";
    for (const auto& e : std::filesystem::directory_iterator(path.parent_path()))
        EXPECT_FALSE(e.path().filename().string().starts_with(temporary)) << "left behind: " << e.path();
    if (crash) return;
    std::ifstream f(file, std::ios::binary);
    const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(f), {}};
    const auto cells = console::keep::decode(png, {13, 9, 67, 40});
    ASSERT_TRUE(cells.has_value()) << "not a picture of ours";
    // Painted black at (40, 30) by the ways that go on after a stop; white canvas elsewhere.
    const bool painted = goes_on_after_a_stop(w.w);
    EXPECT_EQ((*cells)[(40 - 13) + (30 - 9) * 67].attr, painted ? 0x00 : 0x0F);
    EXPECT_EQ((*cells)[0].attr, 0x0F);
}

std::string temporary_folder() {
    std::string t = (std::filesystem::temp_directory_path() / "cizim-exits.XXXXXX").string();
    return ::mkdtemp(t.data()) != nullptr ? t : std::string();
}

void every_way_out(const subject& s, bool saving = false) {
    std::vector<std::unique_ptr<program>> ps;
    const std::string folder = saving ? temporary_folder() : std::string();
    if (saving) {
        ASSERT_FALSE(folder.empty());
    }
    const auto file = [&](std::size_t i) { return folder + "/way-" + std::to_string(i) + ".png"; };
    for (const way_out& w : ways) {
        run_options o;
        if (saving) o.args = {"--save", file(ps.size())};
        o.rows = s.rows;
        o.as_job = goes_on_after_a_stop(w.w) && w.w != way::hangup_ignored;
        if (w.w == way::hangup_ignored) o.ignored_signals = {SIGHUP};
        ps.push_back(std::make_unique<program>(s.binary, o));
    }
    std::vector<std::vector<shown_cell>> pictures(ps.size());
    for (std::size_t i = 0; i < ps.size(); ++i) {
        SCOPED_TRACE(ways[i].name);
        program& p = *ps[i];
        ASSERT_TRUE(p.wait_until([&] { return s.picture_up(p); }, 5000)) << readable(p.written());
        p.pump(30);
        EXPECT_TRUE(raw(p.pty->settings())) << "raw while it runs";
        pictures[i] = p.screen.snapshot();
        take_way(s, ways[i], p, pictures[i]);
    }
    for (std::size_t i = 0; i < ps.size(); ++i) {
        SCOPED_TRACE(ways[i].name);
        program& p = *ps[i];
        const int status = p.wait_exit(ways[i].w == way::normal && !s.mouse ? 10000 : 3000);
        ASSERT_NE(status, -1) << "still running";
        expect_status(status, ways[i].signal);
        if (saving) expect_saved(file(i), ways[i]);
        if (saving && i + 1 == ps.size()) std::filesystem::remove_all(folder);
        // A terminal that hung up is gone, for its settings too: nothing more
        // reaches it, and the end by SIGHUP is all there is to see.
        if (ways[i].w == way::hangup) continue;
        EXPECT_TRUE(same_settings(p.pty->settings(), p.pty->before)) << "settings after";
        EXPECT_EQ(p.pty->unread(), 0) << "left for the shell";
        expect_modes_undone(p.written(), s.mouse);
        expect_terminal_plain(p.screen);
        if (ways[i].w == way::normal && !s.mouse) {
            // The game ended from its menu: the goodbye is the picture that stays.
            EXPECT_EQ(pc_text(p.screen, 58, 9, 13), "Byeeeeeeee...");
            continue;
        }
        // The prompt's new line below the picture on the last row moved it up
        // by one; the drawing program's mouse cursor cell may differ.
        const bool went_on = goes_on_after_a_stop(ways[i].w);
        EXPECT_LE(cells_changed(pictures[i], p.screen, 1, went_on ? s.going_on : s.moving), s.mouse ? 2 : 0);
        if (!s.mouse && !went_on) {
            EXPECT_EQ(pc_text(p.screen, 17, 9, 7, 40), "S L O T");
        }
    }
}

} // namespace

TEST(ReelmatikExits, EveryWayOutGivesTheTerminalBack) { every_way_out(game); }

TEST(CizimExits, EveryWayOutGivesTheTerminalBack) { every_way_out(drawing); }

TEST(CizimExits, EveryWayOutButACrashSavesTheDrawingFirst) { every_way_out(drawing, true); }

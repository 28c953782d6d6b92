// SPDX-License-Identifier: GPL-2.0-or-later
// The programs in the terminals people use, and without one. tmux and GNU
// screen run for real inside the test's pseudo-terminal, with the emulator
// as the terminal outside them, so the mouse reports come from the emulator,
// through the multiplexer, to the program. The Linux console, a dumb
// terminal and a terminal that answers nothing are played by the emulator
// with the answers those give.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "e2e_checks.hpp"
#include "e2e_program.hpp"

using namespace e2e;

namespace {

constexpr int left_button = 1;

bool drawing_up(const program& p) {
    return seen_glyph(p.screen.at(79, 48)) == U'█' && p.screen.at(1, 46).ch == U'Ç';
}

// Black painted under the mouse cursor: light grey on light grey, in
// whatever depth the terminal was taken to have.
bool painted_under_mouse(const program& p, int x, int y, depth d) {
    const pc_look l = look(p.screen, x, y, 80, d);
    return solid(l, 7);
}

// Holds the left button on a canvas cell: true when the paint shows.
bool paints(program& p, int x, int y, depth d) {
    p.mouse_move(x, y);
    p.mouse_button(left_button, true);
    const bool ok = p.wait_until([&] { return painted_under_mouse(p, x, y, d); }, 2000);
    p.mouse_button(left_button, false);
    return ok;
}

// The drawing program found no mouse: it ends at once with status 1, asks
// for no mouse mode, and gives the terminal back.
void expect_no_mouse_end(program& p, bool asked) {
    const int status = p.wait_exit(3000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(p.written().find("\x1b[?1000$p") != std::string::npos, asked) << readable(p.written());
    EXPECT_TRUE(same_settings(p.pty->settings(), p.pty->before));
    expect_modes_undone(p.written(), false);
    expect_terminal_plain(p.screen);
    // One line on standard error says why.
    EXPECT_EQ(p.pty->error_output(),
              "cizim: this terminal reports no mouse: try xterm, tmux or GNU screen\n");
}

std::optional<std::string> tool(const char* name) {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        const std::string path = std::string(dir) + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return std::nullopt;
}

// A multiplexer run in the test's terminal, the program in its one window.
struct multiplexer {
    std::string binary;
    std::vector<std::string> args;
    pty_util::environment env;
    std::string cleanup; // a command that ends its server, whatever happened
};

std::string unique(const char* what) { return std::string("e2e-") + what + "-" + std::to_string(::getpid()); }

multiplexer tmux(const std::string& path, const std::string& program_binary, bool mouse,
                 const char* name = nullptr) {
    const std::string socket = unique(name != nullptr ? name : mouse ? "tmux-on" : "tmux-off");
    const std::string dir = "/tmp/" + socket;
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    return {path,
            {"-u", "-L", socket, "-f", "/dev/null", "new-session", program_binary, ";", "set", "-g", "status",
             "off", ";", "set", "-g", "mouse", mouse ? "on" : "off"},
            {{"TMUX_TMPDIR", dir}},
            "TMUX_TMPDIR=" + dir + " " + path + " -L " + socket + " kill-server >/dev/null 2>&1; rm -rf " +
                dir};
}

multiplexer screen(const std::string& path, const std::string& program_binary) {
    const std::string dir = "/tmp/" + unique("screen");
    std::filesystem::create_directories(dir + "/sockets");
    ::chmod((dir + "/sockets").c_str(), 0700);
    const std::string rc = dir + "/screenrc";
    FILE* f = std::fopen(rc.c_str(), "w");
    if (f != nullptr) {
        std::fputs("startup_message off\ndeflogin off\nterm screen\n", f);
        std::fclose(f);
    }
    return {path,
            {"-U", "-c", rc, "-S", unique("session"), program_binary},
            {{"SCREENDIR", dir + "/sockets"}, {"SHELL", "/bin/sh"}},
            "SCREENDIR=" + dir + "/sockets " + path + " -S " + unique("session") +
                " -X quit >/dev/null 2>&1; rm -rf " + dir};
}

std::unique_ptr<program> inside(const multiplexer& m, int rows) {
    run_options o;
    o.rows = rows;
    o.args = m.args;
    o.extra_env = m.env;
    return std::make_unique<program>(m.binary, o);
}

// Ends the multiplexers' servers whatever the test did.
struct ends_servers {
    std::vector<std::string> commands;
    ends_servers() = default;
    ends_servers(const ends_servers&) = delete;
    ends_servers& operator=(const ends_servers&) = delete;
    ~ends_servers() {
        for (const std::string& c : commands)
            if (std::system(c.c_str()) != 0) {}
    }
};

// --- without a terminal ----------------------------------------------------------

struct plain_run {
    int status = -1;
    std::string out, err;
};

// Runs `binary` with standard input and output as `setup` makes them in the
// child; what it wrote to a pipe or file on standard output comes back.
enum class wiring { null_in_pipe_out, pipe_in_tty_out, tty_in_file_out, file_in_tty_out };

plain_run run_wired(const std::string& binary, wiring w) {
    plain_run r;
    int out[2], err[2], in[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0 || ::pipe(in) != 0) return r;
    int m = -1, s = -1;
    if (::openpty(&m, &s, nullptr, nullptr, nullptr) != 0) return r;
    char file_name[] = "/tmp/e2e-stdout-XXXXXX";
    const int file = ::mkstemp(file_name);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int stdin_fd = -1, stdout_fd = -1;
        switch (w) {
        case wiring::null_in_pipe_out:
            stdin_fd = ::open("/dev/null", O_RDONLY);
            stdout_fd = out[1];
            break;
        case wiring::pipe_in_tty_out:
            stdin_fd = in[0];
            stdout_fd = s;
            break;
        case wiring::tty_in_file_out:
            stdin_fd = s;
            stdout_fd = file;
            break;
        case wiring::file_in_tty_out:
            stdin_fd = ::open("/etc/hostname", O_RDONLY);
            stdout_fd = s;
            break;
        }
        ::dup2(stdin_fd, STDIN_FILENO);
        ::dup2(stdout_fd, STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        pty_util::use_test_environment({{"TERM", "xterm-256color"}});
        ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (const int fd : {out[1], err[1], in[0], s}) ::close(fd);
    ::waitpid(pid, &r.status, 0);
    ::close(in[1]);
    r.out = pty_util::read_all(out[0]);
    r.err = pty_util::read_all(err[0]);
    ::fcntl(m, F_SETFL, O_NONBLOCK);
    char b[256];
    for (ssize_t n; (n = ::read(m, b, sizeof b)) > 0;) r.out.append(b, static_cast<std::size_t>(n));
    ::lseek(file, 0, SEEK_SET);
    r.out += pty_util::read_all(file);
    for (const int fd : {out[0], err[0], m, file}) ::close(fd);
    ::unlink(file_name);
    return r;
}

} // namespace

// Standard input or output not a terminal: one line on standard error,
// status 2, nothing on standard output, for either program and any wiring.
TEST(NotATerminal, OneLineOnStandardErrorAndStatusTwo) {
    const struct {
        wiring w;
        const char* name;
    } wirings[] = {
        {wiring::null_in_pipe_out, "input /dev/null, output a pipe"},
        {wiring::pipe_in_tty_out, "input a pipe, output a terminal"},
        {wiring::tty_in_file_out, "input a terminal, output a file"},
        {wiring::file_in_tty_out, "input a file, output a terminal"},
    };
    for (const std::string& binary : {reelmatik_binary, cizim_binary})
        for (const auto& w : wirings) {
            SCOPED_TRACE(binary + ": " + w.name);
            const plain_run r = run_wired(binary, w.w);
            ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
            EXPECT_EQ(WEXITSTATUS(r.status), 2);
            EXPECT_EQ(r.out, "");
            ASSERT_FALSE(r.err.empty());
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            EXPECT_GT(r.err.size(), 10u) << r.err;
        }
}

// TERM=dumb cannot place the cursor: both programs refuse it at once,
// status 2, one line on standard error, nothing written to the terminal.
TEST(Terminals, DumbTerminalIsRefused) {
    for (const std::string& binary : {reelmatik_binary, cizim_binary}) {
        run_options o;
        o.rows = 50;
        o.term = "dumb";
        program p(binary, o);
        const int status = p.wait_exit(3000);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_EQ(p.written(), "");
        EXPECT_NE(p.pty->error_output().find(": this terminal cannot place the cursor: TERM=dumb\n"),
                  std::string::npos)
            << p.pty->error_output();
    }
}

// A VT100 and an empty TERM: no family its answers name knows the mouse
// question, so it is not asked (it would show as text), and the drawing
// program ends with status 1, no mouse.
TEST(Terminals, Vt100OrUnknownTerminalHasNoMouse) {
    for (const char* term : {"vt100", ""}) {
        SCOPED_TRACE(std::string("TERM=") + term);
        run_options o;
        o.rows = 50;
        o.term = term;
        program p(cizim_binary, o);
        expect_no_mouse_end(p, false);
    }
}

// The Linux console answers the device attributes and nothing more, so it
// is asked nothing more (DECRQM would show as text), and its type reports
// no mouse the xterm way: the drawing program ends with status 1, at once.
TEST(Terminals, LinuxConsoleHasNoMouse) {
    run_options o;
    o.rows = 50;
    o.term = "linux";
    o.answer = answers::attributes;
    const auto start = pty_util::clock::now();
    program p(cizim_binary, o);
    ASSERT_TRUE(p.wait_for_bytes("\x1b[?25h", 0, 3000)) << "the terminal given back";
    expect_no_mouse_end(p, false);
    EXPECT_LT(pty_util::clock::now() - start, std::chrono::milliseconds(700))
        << "no wait for the round's end";
}

// An xterm-type terminal that answers nothing: the question runs out after
// its short wait, the type says there is a mouse, and the drawing works.
TEST(Terminals, AnXtermThatAnswersNothingStillHasTheMouse) {
    run_options o;
    o.rows = 50;
    o.answer = answers::none;
    program p(cizim_binary, o);
    ASSERT_TRUE(p.wait_until([&] { return drawing_up(p); }, 3000)) << readable(p.written());
    EXPECT_TRUE(paints(p, 30, 20, depth::palette256));
}

// The drawing program draws and sees clicks through tmux, with its mouse
// option off and on, and through GNU screen. Inside, the program sees the
// 256-colour path: TERM=tmux-256color, or screen.xterm-256color from the
// xterm-256color outside.
TEST(Terminals, CizimSeesClicksInTmuxAndGnuScreen) {
    const auto tmux_path = tool("tmux");
    const auto screen_path = tool("screen");
    if (!tmux_path || !screen_path) GTEST_SKIP() << "tmux or GNU screen is not installed";
    const struct {
        const char* name;
        multiplexer m;
    } table[] = {
        {"tmux, mouse off", tmux(*tmux_path, cizim_binary, false)},
        {"tmux, mouse on", tmux(*tmux_path, cizim_binary, true)},
        {"GNU screen", screen(*screen_path, cizim_binary)},
    };
    for (const auto& [name, m] : table) {
        SCOPED_TRACE(name);
        ends_servers guard;
        guard.commands.push_back(m.cleanup);
        const auto p = inside(m, 50);
        ASSERT_TRUE(p->wait_until([&] { return drawing_up(*p); }, 5000)) << readable(p->written());
        p->pump(300); // tmux applies the options after the window starts
        EXPECT_EQ(look(p->screen, 3, 13, 80, depth::palette256).fg, 1);
        EXPECT_TRUE(paints(*p, 30, 20, depth::palette256));
        EXPECT_TRUE(paints(*p, 31, 21, depth::palette256));
        p->mouse_move(78, 1);
        p->mouse_button(left_button, true);
        const int status = p->wait_exit(5000);
        EXPECT_TRUE(WIFEXITED(status)) << "the multiplexer did not end with the program: " << status;
        EXPECT_TRUE(same_settings(p->pty->settings(), p->pty->before));
    }
}

// A row of the terminal outside with the text of a DCS question on it
// (GNU screen writes what a DCS string holds there as text), or 0.
int row_with_question_text(const program& p) {
    for (int y = 1; y <= p.screen.rows(); ++y) {
        const std::string row = p.screen.text(1, y, p.screen.cols());
        if (row.find("$q") != std::string::npos || row.find("+q") != std::string::npos) return y;
    }
    return 0;
}

// Inside GNU screen neither program asks what screen would print: the
// bottom row stays the picture's through the game's opening and in the
// drawing program, which draws nothing there again.
TEST(Terminals, GnuScreenShowsNoQuestionAsText) {
    const auto path = tool("screen");
    if (!path) GTEST_SKIP() << "GNU screen is not installed";
    for (const std::string& binary : {reelmatik_binary, cizim_binary}) {
        SCOPED_TRACE(binary);
        const bool game = binary == reelmatik_binary;
        multiplexer m = screen(*path, binary);
        m.env.emplace_back("LC_ALL", "C.UTF-8");
        ends_servers guard;
        guard.commands.push_back(m.cleanup);
        const auto p = inside(m, game ? 25 : 50);
        const auto up = [&] {
            return game ? p->screen.text(33, 10, 14) == "S   L   O   T " : drawing_up(*p);
        };
        ASSERT_TRUE(p->wait_until(up, 5000)) << readable(p->written());
        int y = 0;
        for (int i = 0; i < 10 && y == 0; ++i) {
            p->pump(100);
            y = row_with_question_text(*p);
        }
        EXPECT_EQ(y, 0) << "row " << y << ": " << p->screen.text(1, std::max(y, 1), p->screen.cols());
        p->signal(SIGTERM);
        p->wait_exit(5000);
    }
}

// The game in tmux and in GNU screen, side by side: the opening in its
// 40-column shape, the play screen, and the goodbye after Up and Enter typed
// during the opening.
TEST(Terminals, ReelmatikPlaysInTmuxAndGnuScreen) {
    std::vector<multiplexer> ms;
    std::vector<std::string> names;
    if (const auto t = tool("tmux")) {
        ms.push_back(tmux(*t, reelmatik_binary, true));
        names.push_back("tmux");
    }
    if (const auto s = tool("screen")) {
        ms.push_back(screen(*s, reelmatik_binary));
        names.push_back("GNU screen");
    }
    if (ms.empty()) GTEST_SKIP() << "neither tmux nor GNU screen is installed";
    ends_servers guard;
    std::vector<std::unique_ptr<program>> ps;
    for (const multiplexer& m : ms) {
        guard.commands.push_back(m.cleanup);
        ps.push_back(inside(m, 25));
    }
    for (std::size_t i = 0; i < ps.size(); ++i) {
        SCOPED_TRACE(names[i]);
        program& p = *ps[i];
        ASSERT_TRUE(p.wait_until([&] { return p.screen.text(33, 10, 14) == "S   L   O   T "; }, 5000))
            << readable(p.written());
        p.key(VTERM_KEY_UP);
        p.key(VTERM_KEY_ENTER);
    }
    for (std::size_t i = 0; i < ps.size(); ++i) {
        SCOPED_TRACE(names[i]);
        program& p = *ps[i];
        ASSERT_TRUE(p.wait_until([&] { return pc_text(p.screen, 21, 9, 1, 40) == ")"; }, 8000));
        EXPECT_EQ(pc_text(p.screen, 18, 7, 5, 40), "TAKIM");
        EXPECT_EQ(look(p.screen, 18, 7, 40, depth::palette256).fg, 10);
    }
    for (std::size_t i = 0; i < ps.size(); ++i) {
        SCOPED_TRACE(names[i]);
        program& p = *ps[i];
        // The multiplexer passes the picture on in its own pieces: wait for the
        // whole of it, not only for the notice drawn last.
        const auto drawn = [&] {
            return pc_text(p.screen, 58, 10, 13) == "Byeeeeeeee..." &&
                   pc_text(p.screen, 14, 16, 23) == "███████████L->██    ███";
        };
        ASSERT_TRUE(p.wait_until(drawn, 4000)) << readable(p.written());
        // Runs of one glyph (the frame, the machine's blocks) drawn whole.
        EXPECT_EQ(pc_text(p.screen, 1, 1, 3), "╔══");
        EXPECT_EQ(pc_text(p.screen, 45, 1, 10), "═════╦════");
        EXPECT_EQ(pc_text(p.screen, 14, 3, 23), "███████████████████████");
        EXPECT_EQ(pc_text(p.screen, 14, 16, 23), "███████████L->██    ███");
        EXPECT_EQ(pc_text(p.screen, 52, 8, 24), "->        ÇIKIŞ       <-");
        const pc_look item = look(p.screen, 52, 8, 80, depth::palette256);
        EXPECT_EQ(item.fg, 10);
        EXPECT_EQ(item.bg, 4) << "the exit item highlighted";
        EXPECT_EQ(look(p.screen, 20, 4, 80, depth::palette256).ch, U'☺');
    }
    for (std::size_t i = 0; i < ps.size(); ++i) {
        SCOPED_TRACE(names[i]);
        program& p = *ps[i];
        const int status = p.wait_exit(5000);
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_TRUE(same_settings(p.pty->settings(), p.pty->before));
    }
}

// A tmux started in the C locale (its client and the program it runs):
// the program writes ASCII and the DEC line-drawing set, which tmux passes
// to a client that takes no UTF-8, so the play screen is readable and laid
// out as in UTF-8, with no '_' where tmux would drop a glyph it cannot send.
TEST(Terminals, ReelmatikInATmuxOfTheCLocale) {
    const auto path = tool("tmux");
    if (!path) GTEST_SKIP() << "tmux is not installed";
    multiplexer m = tmux(*path, reelmatik_binary, false, "tmux-c-locale");
    m.args.erase(m.args.begin()); // no -u: the client's locale says what it takes
    m.env.emplace_back("LC_ALL", "C");
    m.env.emplace_back("LANG", std::nullopt);
    m.env.emplace_back("LC_CTYPE", std::nullopt);
    ends_servers guard;
    guard.commands.push_back(m.cleanup);
    run_options o;
    o.args = m.args;
    o.extra_env = m.env;
    o.utf8 = false;
    program p(m.binary, o);
    ASSERT_TRUE(
        p.wait_until([&] { return pc_text(p.screen, 52, 8, 24) == "->        CIKIS       <-"; }, 12000))
        << readable(p.written());
    p.pump(200);
    EXPECT_EQ(pc_text(p.screen, 1, 1, 3), "┌──");
    EXPECT_EQ(pc_text(p.screen, 50, 14, 3), "├──");
    EXPECT_EQ(pc_text(p.screen, 20, 4, 11), "o @ H D C S");
    EXPECT_EQ(pc_text(p.screen, 52, 4, 24), "->      CALISTIR      <-");
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(p.screen.text(1, y, 80).find('_'), std::string::npos) << y;
}

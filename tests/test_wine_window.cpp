// SPDX-License-Identifier: GPL-2.0-or-later
// cizim in a Wine console window on an X display of its own (Xvfb), driven
// by the real X pointer (xdotool): the console's mouse records paint a
// stroke, the window's picture is the headless host's cell for cell (the
// colour at each blank cell's middle), and a click on the X quits with
// status 0; Ctrl-C in the window ends it through the control handler.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cizim_support.hpp"
#include "console/headless/host.hpp"
#include "wine_support.hpp"

namespace {

using namespace std::chrono_literals;

// A child process with the environment given and nothing of the caller's,
// its output to `out` (or nowhere).
pid_t spawn(const std::vector<std::string>& argv, const pty_util::environment& env, int out = -1) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    pty_util::use_test_environment(env);
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out >= 0 ? out : null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    ::execvp(a[0], a.data());
    ::_exit(127);
}

// The X server, on the first free display (Xvfb says which), its colours
// true (TrueColor), as xwd then gives them.
class display {
public:
    display() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-cc",
                      "4", "-nolisten", "tcp"},
                     {}, -1);
        ::close(fds[1]);
        std::string n;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') n += c;
        ::close(fds[0]);
        if (!n.empty()) name = ":" + n;
    }
    ~display() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    display(const display&) = delete;
    display& operator=(const display&) = delete;
    std::string name;

private:
    pid_t pid_ = -1;
};

// What a command printed, run with `env`.
std::string output_of(const std::vector<std::string>& argv, const pty_util::environment& env) {
    char path[] = "/tmp/reelmatik-wine-XXXXXX";
    const int fd = ::mkstemp(path);
    const pid_t pid = spawn(argv, env, fd);
    ::waitpid(pid, nullptr, 0);
    std::ifstream f(path);
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ::close(fd);
    ::unlink(path);
    return s;
}

// The pixels of the whole screen, from xwd's dump: its header and colour
// map, then rows of pixels of 24 or 32 bits in the server's byte order.
struct screenshot {
    int width = 0, height = 0, bytes_per_line = 0, bytes_per_pixel = 0;
    bool msb_first = false;
    std::string data;
    std::size_t pixels_at = 0;

    static std::uint32_t be32(const std::string& s, std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
        return v;
    }
    explicit screenshot(std::string dump) : data(std::move(dump)) {
        if (data.size() < 100) return;
        const std::uint32_t header = be32(data, 0), colours = be32(data, 76);
        width = static_cast<int>(be32(data, 16));
        height = static_cast<int>(be32(data, 20));
        msb_first = be32(data, 28) == 1;
        bytes_per_pixel = static_cast<int>(be32(data, 44) / 8);
        bytes_per_line = static_cast<int>(be32(data, 48));
        pixels_at = header + colours * 12;
        if ((bytes_per_pixel != 3 && bytes_per_pixel != 4) || bytes_per_line < bytes_per_pixel * width ||
            data.size() < pixels_at + static_cast<std::size_t>(bytes_per_line) * height)
            width = height = 0;
    }
    // 0xRRGGBB
    std::uint32_t at(int x, int y) const {
        const auto n = static_cast<std::size_t>(bytes_per_pixel);
        const std::size_t i =
            pixels_at + static_cast<std::size_t>(y) * bytes_per_line + static_cast<std::size_t>(x) * n;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const auto b = static_cast<unsigned char>(data[i + (msb_first ? k : n - 1 - k)]);
            v = v << 8 | b;
        }
        return v & 0xFFFFFF;
    }
};

std::uint32_t rgb_of(int pc) {
    const console::palette::rgb c = console::palette::vga[static_cast<std::size_t>(pc)];
    return static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b);
}

// Wine 8 keeps the classic console's colour table whatever a program sets
// (Windows takes the VGA's, which only a real Windows shows): a colour is
// right when it is either table's value for its number. No value is in
// both tables under two numbers.
constexpr std::uint32_t classic[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                       0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                       0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
bool colour_is(std::uint32_t got, int pc) { return got == rgb_of(pc) || got == classic[pc]; }

class WineWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (x.name.empty()) GTEST_SKIP() << "no Xvfb";
        // A prefix of its own: a Wine server started for the terminal tests
        // (it lingers a while after them) would open no window on this display.
        env = wine::environment({{"DISPLAY", x.name}}, wine::prefix + "-x");
    }
    // The prefix's Wine server ends with the test: the next test's display
    // is another, and a server left running would open its windows here.
    void TearDown() override {
        if (env.empty()) return;
        output_of({"wineserver", "-k"}, env);
        output_of({"wineserver", "-w"}, env);
    }
    // The console window, once it is 80x50 cells of a font's size: its X
    // window, its cell width and height.
    bool find_window(const std::string& title) {
        for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
            std::this_thread::sleep_for(200ms);
            const std::string ids = output_of({"xdotool", "search", "--onlyvisible", "--name", title}, env);
            if (ids.empty()) continue;
            window = ids.substr(0, ids.find('\n'));
            const std::string g = output_of({"xdotool", "getwindowgeometry", "--shell", window}, env);
            const auto value = [&g](const std::string& key) {
                const std::size_t at = g.find(key + "=");
                return at == std::string::npos ? 0 : std::stoi(g.substr(at + key.size() + 1));
            };
            left = value("X"), top = value("Y");
            const int w = value("WIDTH"), h = value("HEIGHT");
            if (w > 0 && h > 0 && w % 80 == 0 && h % 50 == 0 && h / 50 >= w / 80) {
                cell_w = w / 80, cell_h = h / 50;
                return true;
            }
        }
        return false;
    }
    // The pointer to the middle of a cell (1-based).
    void point(int col, int row) {
        const int px = (col - 1) * cell_w + cell_w / 2, py = (row - 1) * cell_h + cell_h / 2;
        output_of({"xdotool", "mousemove", "--window", window, std::to_string(px), std::to_string(py)}, env);
        std::this_thread::sleep_for(60ms);
    }
    void button(bool down) {
        output_of({"xdotool", down ? "mousedown" : "mouseup", "1"}, env);
        std::this_thread::sleep_for(100ms);
    }
    // The wait status of `pid` once it ends, within 20 s; -1 (and killed) after.
    static int ended(pid_t pid) {
        int status = -1;
        for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
            if (::waitpid(pid, &status, WNOHANG) == pid) return status;
            std::this_thread::sleep_for(100ms);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    screenshot shot() { return screenshot(output_of({"xwd", "-root", "-silent"}, env)); }

    // Where the window's blank cells (and full blocks) differ from the
    // picture's colours: a few, described.
    std::string differences(const screenshot& s, const wine::picture& p, std::pair<int, int> pointer) {
        std::string out;
        int found = 0;
        for (int y = 1; y <= p.rows; ++y)
            for (int x = 1; x <= p.cols; ++x) {
                const console::cell c = p.at(x, y);
                const bool full = c.ch == 0xDB && (c.attr & 0x80) == 0;
                if ((!full && cp857::glyph(c.ch) != U' ') || std::pair{x, y} == pointer) continue;
                const int want = full ? c.attr & 15 : (c.attr >> 4) & 7;
                const std::uint32_t got =
                    s.at(left + (x - 1) * cell_w + cell_w / 2, top + (y - 1) * cell_h + cell_h / 2);
                if (!colour_is(got, want) && ++found <= 4)
                    out += "cell " + std::to_string(x) + "," + std::to_string(y) + ": " +
                           std::to_string(got) + " not colour " + std::to_string(want) + "\n";
            }
        return out;
    }

    display x;
    pty_util::environment env;
    std::string window;
    int left = 0, top = 0, cell_w = 8, cell_h = 16;
};

// The stroke the test draws with the pointer: the press on the first cell,
// the moves held, the release on the last; and the cell the pointer rests on.
const std::vector<std::pair<int, int>> stroke = {{20, 20}, {21, 20}, {22, 20}, {23, 21},
                                                 {24, 22}, {25, 22}, {26, 22}};
constexpr std::pair<int, int> rest{40, 5};

wine::picture headless_stroke() {
    console::headless_host h;
    std::int64_t at = 1000;
    for (std::size_t i = 0; i < stroke.size(); ++i)
        h.input_at(at += 100, i == 0 ? console::term::sgr_press(0, stroke[i].first, stroke[i].second)
                                     : console::term::sgr_move(stroke[i].first, stroke[i].second, 0));
    h.input_at(at += 100, console::term::sgr_release(0, stroke.back().first, stroke.back().second));
    h.input_at(at += 100, console::term::sgr_move(rest.first, rest.second));
    wine::picture p;
    console::run(h, cizim::main, [&p](console::session& s) { p = s.model; });
    return p;
}

TEST_F(WineWindow, CizimPaintsWithTheXPointerAndQuitsOnItsX) {
    const wine::picture painted = headless_stroke();
    const pid_t cizim = spawn({"wine", "start", "/wait", "/unix", wine::exe("cizim")}, env);
    ASSERT_TRUE(find_window("cizim")) << "no console window of 80x50 cells";
    std::this_thread::sleep_for(1s);

    point(stroke.front().first, stroke.front().second);
    button(true);
    for (const auto& [col, row] : stroke) point(col, row);
    button(false);
    point(rest.first, rest.second);
    ASSERT_TRUE(find_window("cizim")); // where the window is now
    // The picture as soon as the program has drawn it (a loaded machine may
    // take a while), or what still differs after ten seconds.
    std::optional<screenshot> s;
    std::string differ;
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
        s.emplace(shot());
        ASSERT_GT(s->width, 0) << "no screenshot";
        if ((differ = differences(*s, painted, rest)).empty()) break;
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_EQ(differ, "");
    // The stroke itself is black on the white canvas.
    for (const auto& [col, row] : stroke)
        EXPECT_EQ(s->at(left + (col - 1) * cell_w + cell_w / 2, top + (row - 1) * cell_h + cell_h / 2), 0U)
            << col << "," << row;

    point(78, 1);
    button(true);
    button(false);
    const int status = ended(cizim);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Ctrl-C typed in the window reaches the console's control handler, which
// gives the console back and ends the program as Windows ends one on Ctrl-C.
TEST_F(WineWindow, CtrlCInTheWindowEndsTheProgram) {
    const pid_t cizim = spawn({"wine", "start", "/wait", "/unix", wine::exe("cizim")}, env);
    ASSERT_TRUE(find_window("cizim")) << "no console window of 80x50 cells";
    std::this_thread::sleep_for(1s);
    output_of({"xdotool", "key", "--window", window, "ctrl+c"}, env);
    const int status = ended(cizim);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0xC000013A & 0xFF);
}

} // namespace

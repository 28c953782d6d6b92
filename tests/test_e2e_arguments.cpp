// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of both programs, run in a pseudo-terminal in English
// (the C locale) and in Turkish: --help and --version answer on standard
// output and end, a mistake is named on standard error with the way to
// --help and status 2, and in every case the terminal is not touched (no
// control sequence, the settings as they were). Every line fits the 80
// columns the programs need, with one to spare. The words outside the
// screen (a failed write, no terminal, no mouse, a terminal too small)
// follow the language too.
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e_checks.hpp"
#include "e2e_program.hpp"

using namespace e2e;

namespace {

// The Turkish locale in UTF-8, in a directory of its own (LOCPATH); empty
// when it cannot be made.
std::string turkish_locale_dir() {
    static const std::string dir = pty_util::made_locale_dir("tr_TR", "UTF-8", "LC_MESSAGES");
    return dir;
}

enum class language : unsigned char { english, turkish };

// The environment of one language, whatever the caller's: the locale, no
// LANGUAGE list, and the build tree's catalogues (the Turkish locale must
// be had: turkish_locale_dir() not empty).
pty_util::environment speaking(language l) {
    pty_util::environment env{{"LANGUAGE", std::nullopt},
                              {"LC_MESSAGES", std::nullopt},
                              {"LC_CTYPE", std::nullopt},
                              {"REELMATIK_LOCALEDIR", E2E_LOCALEDIR}};
    if (l == language::english) {
        env.insert(env.end(), {{"LANG", "C"}, {"LC_ALL", "C"}, {"LOCPATH", std::nullopt}});
        return env;
    }
    const std::string dir = turkish_locale_dir();
    env.insert(env.end(), {{"LANG", "tr_TR.UTF-8"}, {"LC_ALL", "tr_TR.UTF-8"}, {"LOCPATH", dir}});
    return env;
}

constexpr const char* no_turkish = "localedef could not make tr_TR.UTF-8 (Debian's locales package)";

struct run_result {
    int status = -1;
    std::string out;
    bool settings_kept = false;
};

run_result run(const std::string& binary, std::vector<std::string> args, const pty_util::environment& env) {
    run_options o;
    o.args = std::move(args);
    o.extra_env = env;
    program p(binary, o);
    run_result r;
    const int status = p.wait_exit(3000);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = p.written() + p.pty->error_output();
    r.settings_kept = same_settings(p.pty->settings(), p.pty->before);
    return r;
}

// The lines of a terminal's output ("\r\n" from the terminal's own line
// discipline, "\n" from standard error).
std::vector<std::string> lines(const std::string& out) {
    std::vector<std::string> v;
    std::string line;
    for (const char c : out) {
        if (c == '\n') {
            v.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) v.push_back(line);
    return v;
}

// The columns of a line of UTF-8 (letters with or without their marks: one each).
std::size_t columns(std::string_view s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::size_t widest(const std::vector<std::string>& v) {
    std::size_t w = 0;
    for (const std::string& l : v) w = std::max(w, columns(l));
    return w;
}

const std::string& binary(const std::string& name) {
    return name == "cizim" ? cizim_binary : reelmatik_binary;
}

} // namespace

TEST(Arguments, HelpVersionAndMistakesInBothLanguagesBeforeTheTerminalIsTouched) {
    if (turkish_locale_dir().empty()) GTEST_SKIP() << no_turkish;
    const language en = language::english, tr = language::turkish;
    struct row {
        const char* program;
        language lang;
        std::vector<std::string> args;
        int status;
        std::string first_line;
        std::vector<std::string> says; // further on
        std::vector<std::string> never = {};
    };
    // The bug line only where the build was given an address.
    const std::string bugs = E2E_BUG_ADDRESS;
    const std::vector<std::string> bug_line =
        bugs.empty() ? std::vector<std::string>{}
                     : std::vector<std::string>{"Report bugs at: <" + bugs + ">"};
    const std::vector<std::string> no_bug_line =
        bugs.empty() ? std::vector<std::string>{"Report bugs", "bildirin", "<>"} : std::vector<std::string>{};
    const row table[] = {
        {"reelmatik",
         en,
         {"--help"},
         0,
         "Usage: reelmatik [OPTION]",
         {"  -h, --help       display this help and exit",
          "      --version    output version information and exit", "the first Up or Down already moves",
          "The manual: man 6 reelmatik"},
         no_bug_line},
        {"reelmatik",
         tr,
         {"--help"},
         0,
         "Kullanım: reelmatik [SEÇENEK]",
         {"  -h, --help       bu yardımı gösterir ve çıkar",
          "ilk Yukarı ya da Aşağı vurguyu son seçimden hemen", "Kılavuz: man 6 reelmatik"},
         {"--save", "--open", "bildirin: <>"}},
        // The C locale has no "█" or "İ": their stand-ins.
        {"cizim",
         en,
         {"--help"},
         0,
         "Usage: cizim [OPTION]",
         {"a swatch [#]", "[#]-SIL", "reports the mouse",
          "      --open=FILE  start with the drawing of FILE, a PNG that cizim saved",
          "      --save=FILE  save the drawing in FILE as a PNG when cizim ends",
          "  -h, --help       display this help and exit"},
         no_bug_line},
        {"cizim",
         tr,
         {"-h"},
         0,
         "Kullanım: cizim [SEÇENEK]",
         {"[█]-BÜYÜK SİL", "Fareyi bildiren", "      --save=DOSYA cizim bitince çizimi DOSYA'ya PNG olarak"}},
        {"reelmatik",
         en,
         {"--version"},
         0,
         "reelmatik (reelmatik) 1.0",
         {"Copyright (C) 2026 reelmatik developers", "License GPLv2+", "NO WARRANTY"}},
        {"cizim",
         tr,
         {"--version"},
         0,
         "cizim (reelmatik) 1.0",
         {"Copyright (C) 2026 reelmatik developers", "Lisans GPLv2+", "GARANTİSİ YOKTUR"}},
        {"cizim", en, {"--vers"}, 0, "cizim (reelmatik) 1.0", {}},
        // The first option decides, wherever the operands stand.
        {"cizim", en, {"--help", "--version"}, 0, "Usage: cizim [OPTION]", {}},
        {"reelmatik", en, {"picture", "--he"}, 0, "Usage: reelmatik [OPTION]", {}},
        {"reelmatik",
         en,
         {"--play"},
         2,
         "reelmatik: unrecognized option '--play'",
         {"Try 'reelmatik --help' for more information."}},
        {"reelmatik",
         tr,
         {"--play", "--help"},
         2,
         "reelmatik: tanınmayan seçenek '--play'",
         {"Daha fazla bilgi için 'reelmatik --help' yazın."}},
        {"cizim", en, {"-x"}, 2, "cizim: unrecognized option '-x'", {"Try 'cizim --help'"}},
        {"cizim", en, {"--helpful"}, 2, "cizim: unrecognized option '--helpful'", {}},
        {"cizim",
         en,
         {"picture.txt"},
         2,
         "cizim: extra operand 'picture.txt'",
         {"Try 'cizim --help' for more information."}},
        {"cizim", tr, {"picture.txt"}, 2, "cizim: fazladan işlenen 'picture.txt'", {"'cizim --help' yazın"}},
        {"reelmatik", en, {""}, 2, "reelmatik: extra operand ''", {}},
        {"reelmatik", en, {"--", "--help"}, 2, "reelmatik: extra operand '--help'", {}},
        // Named, but never sent to the terminal as a control sequence: C0,
        // C1 as UTF-8 writes it, and a lone C1 byte of another character set.
        {"cizim", en, {"--\x1b[2J"}, 2, "cizim: unrecognized option '--?[2J'", {}},
        {"cizim",
         en,
         {"--x\xc2\x9b"
          "2J\x9b"
          "2J"},
         2,
         "cizim: unrecognized option '--x?2J?2J'",
         {}},
        // The file options are cizim's alone; each needs its file.
        {"reelmatik", en, {"--save", "x.png"}, 2, "reelmatik: unrecognized option '--save'", {}},
        {"cizim", en, {"--save="}, 2, "cizim: option '--save' requires a file", {"Try 'cizim --help'"}},
        {"cizim", tr, {"--op"}, 2, "cizim: '--op' seçeneği bir dosya ister", {"'cizim --help' yazın"}},
        {"cizim", en, {"--save", "x.png", "--help"}, 0, "Usage: cizim [OPTION]", {}},
    };
    for (const row& t : table) {
        SCOPED_TRACE(std::string(t.program) + (t.lang == tr ? " (Turkish)" : " (C)") +
                     (t.args.empty() ? "" : " " + t.args[0]));
        const run_result r = run(binary(t.program), t.args, speaking(t.lang));
        EXPECT_EQ(r.status, t.status);
        const std::vector<std::string> v = lines(r.out);
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(v[0], t.first_line);
        EXPECT_LE(widest(v), 79U) << readable(r.out, 2000);
        for (const std::string& s : t.says)
            EXPECT_NE(r.out.find(s), std::string::npos) << readable(r.out, 2000);
        for (const std::string& s : t.never)
            EXPECT_EQ(r.out.find(s), std::string::npos) << s << " in " << readable(r.out, 2000);
        if (t.status == 0 && t.first_line.starts_with("Usage") &&
            t.args == std::vector<std::string>{"--help"}) {
            for (const std::string& s : bug_line)
                EXPECT_NE(r.out.find(s), std::string::npos) << readable(r.out, 2000);
        }
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << readable(r.out, 400);
        EXPECT_TRUE(r.settings_kept);
    }
}

namespace {

struct spawned {
    int status = -1;
    std::string error; // standard error
};

// The program with standard input from /dev/null, standard output into
// `out` and standard error read back.
spawned spawn(const std::string& path, const std::vector<std::string>& args, const pty_util::environment& env,
              const char* out) {
    int err[2];
    if (::pipe(err) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        pty_util::prepare_child(env);
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out, O_WRONLY);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(err[1], 2);
        std::vector<char*> a{const_cast<char*>(path.c_str())};
        for (const std::string& s : args) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        ::execv(a[0], a.data());
        ::_exit(127);
    }
    ::close(err[1]);
    spawned r;
    char buf[512];
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;)
        r.error.append(buf, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace

// An answer that cannot be written (a full disk) is not a success: status 1
// and one line on standard error. Without a terminal the program says so,
// and starts nothing.
TEST(Arguments, FailedWritesAndNoTerminalAreSaidInTheLanguage) {
    if (turkish_locale_dir().empty()) GTEST_SKIP() << no_turkish;
    struct row {
        const char* program;
        language lang;
        std::vector<std::string> args;
        const char* out;
        int status;
        std::string error_starts;
    };
    const language en = language::english, tr = language::turkish;
    const row table[] = {
        {"reelmatik", en, {"--help"}, "/dev/full", 1, "reelmatik: write error: "},
        {"reelmatik", tr, {"--version"}, "/dev/full", 1, "reelmatik: yazma hatası: "},
        {"cizim", en, {"--version"}, "/dev/full", 1, "cizim: write error: "},
        {"cizim", tr, {"--help"}, "/dev/full", 1, "cizim: yazma hatası: "},
        {"reelmatik", en, {}, "/dev/null", 2, "reelmatik: standard input and output must be a terminal\n"},
        {"cizim", tr, {}, "/dev/null", 2, "cizim: standart girdi ve çıktı bir uçbirim olmalı\n"},
    };
    for (const row& t : table) {
        SCOPED_TRACE(std::string(t.program) + (t.lang == tr ? " (Turkish) " : " (C) ") + t.out);
        const spawned r = spawn(binary(t.program), t.args, speaking(t.lang), t.out);
        EXPECT_EQ(r.status, t.status);
        EXPECT_TRUE(r.error.starts_with(t.error_starts)) << r.error;
        EXPECT_EQ(lines(r.error).size(), 1U) << r.error;
        EXPECT_LE(widest(lines(r.error)), 79U) << r.error;
    }
}

// The no-mouse line and the too-small notice in Turkish.
TEST(Arguments, NoMouseAndTooSmallInTurkish) {
    if (turkish_locale_dir().empty()) GTEST_SKIP() << no_turkish;
    const pty_util::environment env = speaking(language::turkish);
    {
        run_options o;
        o.rows = 50;
        o.term = "dumb";
        o.extra_env = env;
        program p(cizim_binary, o);
        const int status = p.wait_exit(3000);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(p.pty->error_output(),
                  "cizim: bu uçbirim fareyi bildirmiyor: xterm, tmux ya da GNU screen deneyin\n");
    }
    run_options o;
    o.cols = 60;
    o.rows = 20;
    o.extra_env = env;
    program p(reelmatik_binary, o);
    EXPECT_TRUE(p.wait_until(
        [&] {
            return p.screen.text(1, 10, 60).find("uçbirim çok küçük: 80x25 gerekli") != std::string::npos;
        },
        3000))
        << readable(p.written());
}

// A program run from its build tree, as the README's first command leaves
// it, finds the Turkish catalogue built beside it, with no variable naming it.
TEST(Arguments, TheBuildTreesCatalogueIsFoundWithoutTheVariable) {
    if (turkish_locale_dir().empty()) GTEST_SKIP() << no_turkish;
    pty_util::environment env = speaking(language::turkish);
    for (auto& [name, value] : env)
        if (name == "REELMATIK_LOCALEDIR") value = std::nullopt;
    for (const std::string& name : {std::string("reelmatik"), std::string("cizim")}) {
        SCOPED_TRACE(name);
        const run_result r = run(binary(name), {"--help"}, env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(lines(r.out).at(0), "Kullanım: " + name + " [SEÇENEK]");
    }
}

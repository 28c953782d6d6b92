// SPDX-License-Identifier: GPL-2.0-or-later
// The process entry of a program: set up the terminal host, run the
// program's own main, give the terminal back, and exit with the status.
// The tests build the program without it and run its main headless.
#pragma once

#include "console/arguments.hpp"

namespace console {
// Runs `program` on the user's terminal. Returns 0, 1 when the program ended
// because it found no mouse (after one line on standard error, once the
// terminal is given back), or 2 when standard input or output is not a
// terminal (after one line on standard error).
int run_on_terminal(void (*program)());
// The same after the command line: --help and --version are answered on
// standard output (status 0), anything else with the usage line on standard
// error (status 2), before the terminal is touched.
int run_on_terminal(void (*program)(), const about& a, int argc, char** argv);
// The same for a program that keeps its drawing in a file (--open, --save:
// the about's canvas); it links the PNG files' code.
int run_drawing_on_terminal(void (*program)(), const about& a, int argc, char** argv);
namespace keep {
struct file_keeping;
}
int run_keeping_on_terminal(void (*program)(), const about& a, int argc, char** argv,
                            const keep::file_keeping* k);
// Runs `program` in a web page (the browser host); its last picture stays.
int run_in_browser(void (*program)());
} // namespace console

#ifdef CONSOLE_TEST_BUILD
#define CONSOLE_PROGRAM_ENTRY(program, about)
#elif defined(__EMSCRIPTEN__)
#define CONSOLE_PROGRAM_ENTRY(program, about) \
    int main() { return console::run_in_browser(program); }
#else
#define CONSOLE_PROGRAM_ENTRY(program, about) \
    int main(int argc, char** argv) { return console::run_on_terminal(program, about, argc, argv); }
#endif

// The entry of a program that keeps its drawing (cizim): on the terminal
// host; elsewhere the plain entry.
#if defined(CONSOLE_TEST_BUILD) || defined(__EMSCRIPTEN__) || defined(_WIN32)
#define CONSOLE_DRAWING_ENTRY(program, about) CONSOLE_PROGRAM_ENTRY(program, about)
#else
#define CONSOLE_DRAWING_ENTRY(program, about) \
    int main(int argc, char** argv) { return console::run_drawing_on_terminal(program, about, argc, argv); }
#endif

// SPDX-License-Identifier: GPL-2.0-or-later
// The process entry of a program: set up the terminal host, run the
// program's own main, give the terminal back, and exit with the status.
// The tests build the program without it and run its main headless.
#pragma once

namespace console {
// Runs `program` on the user's terminal. Returns 0, 1 when the program ended
// because it found no mouse, or 2 when standard input or output is not a
// terminal (after one line on standard error).
int run_on_terminal(void (*program)());
// Runs `program` in a web page (the browser host); its last picture stays.
int run_in_browser(void (*program)());
} // namespace console

#ifdef CONSOLE_TEST_BUILD
#define CONSOLE_PROGRAM_ENTRY(program)
#elif defined(__EMSCRIPTEN__)
#define CONSOLE_PROGRAM_ENTRY(program) \
    int main() { return console::run_in_browser(program); }
#else
#define CONSOLE_PROGRAM_ENTRY(program) \
    int main() { return console::run_on_terminal(program); }
#endif

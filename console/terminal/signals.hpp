// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal given back on every way out. The settings to restore and the
// bytes that undo the program's modes live here, where a signal handler can
// reach them: a handler may only write them out and reset the settings.
#pragma once

#include <csignal>
#include <string_view>

#include <termios.h>

namespace console::terminal_signals {

// From now on every way out gives the terminal on `in_fd`/`out_fd` back to
// `saved`; a stop gives it back and a continue takes it again in `raw`.
// No write to `out_fd` waits in the kernel: the terminal is waited for with
// poll, so that a terminal that does not read never holds a signal off.
// Installs the handlers and blocks SIGWINCH and SIGCONT outside `wait_mask`.
void take(int in_fd, int out_fd, const termios& saved, const termios& raw);

// The bytes that undo what the program left on the screen (modes, colours,
// cursor), and the bytes that set its modes again after a stop.
void set_restore(std::string_view bytes);
void set_resume(std::string_view bytes);
// Whether the way out waits for the terminal to go quiet and drops what it
// sent meanwhile (mouse reports already on their way).
void set_drain(bool on);
// Whether the terminal still owes the answer to a question (the device
// attributes end every round of questions): the way out then waits for it,
// a short while at most, and drops it with the rest of the input.
void set_answer_owed(bool owed);

// Restores the terminal now, once; the handlers are put back as they were.
void give_back();

// News from the handlers since the last call.
bool take_resized();
bool take_continued();

// The signal mask to wait with: SIGWINCH and SIGCONT come in only then, so
// a wait cannot miss one that came just before it.
const sigset_t& wait_mask();

// Blocks the signals whose handlers write to the terminal while a frame is
// written, so that their bytes never land inside one of its sequences.
class frame_guard {
public:
    frame_guard();
    ~frame_guard();
    frame_guard(const frame_guard&) = delete;
    frame_guard& operator=(const frame_guard&) = delete;
    const sigset_t& before() const { return old_; } // the mask outside the guard

private:
    sigset_t old_;
};

// Writes `bytes` whole to the terminal given to take, under a frame guard
// that lets the ending and stopping signals in while the terminal takes no
// more (it may stall for as long as it likes: a signal still acts at once).
// A handler then finishes the element the write was cut in before its own
// bytes, and drops the rest; where its bytes do not fit, it drops what the
// terminal has not read and begins them with a CAN. 0, or the errno of the
// write that failed.
int write_frame(std::string_view bytes);

// The terminal went away: ends the program as a hangup does.
[[noreturn]] void hang_up();

// A program that keeps its drawing when it ends (cizim --save) has the
// signals that would end it noted instead of acting in the handler: they
// come in only while it waits, and the next look at the terminal throws
// `ended`, so that the program's own flow ends it, saves and gives the
// terminal back. A second one while the first is noted ends the program at
// once, as without. A hangup, and the terminal gone, throw `ended` too.
// Signals of a crash act at once, always.
struct ended {
    int signal;
};
void note_ends();
// Throws `ended` when an ending signal came.
void end_if_noted();
// Lets the ending signals in while the drawing is saved, so that a second
// one ends the program at once (a first one is noted: noted_end).
void let_ends_in();
int noted_end();
// After the terminal is given back: the noted signal's own end, so that the
// exit status shows what ended the program.
[[noreturn]] void end_by(int sig);

} // namespace console::terminal_signals

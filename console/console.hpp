// SPDX-License-Identifier: GPL-2.0-or-later
// The PC console services the programs call: conio's screen, keyboard and
// delay functions, the cursor-shape video service, the clock and generator,
// and the mouse driver's interrupt 33h. They act on the running console: the
// screen model, the key queue and the mouse driver over one host.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "console/arguments.hpp"
#include "console/cp857.hpp"
#include "console/decoder.hpp"
#include "console/format.hpp"
#include "console/host.hpp"
#include "console/mouse.hpp"
#include "console/ring.hpp"
#include "console/screen.hpp"

namespace console {

// Keys waiting for getch: the first and second codes of each key. Bounded;
// a key that does not fit is dropped, as the PC's keyboard buffer drops it.
class key_queue {
public:
    static constexpr std::size_t capacity = 64; // codes
    bool empty() const { return codes_.empty(); }
    std::size_t size() const { return codes_.size(); }
    std::size_t room() const { return codes_.room(); }
    void push(const input_event& key);
    std::uint8_t pop() { return codes_.pop(); }

private:
    ring<std::uint8_t, capacity> codes_;
};

// The running console. One exists while a program runs; the free functions
// below act on it.
class session {
public:
    // Between two zero-wait looks at the terminal that found nothing, the
    // terminal is asked again only after `look_again_us` on the host's clock.
    static constexpr std::int64_t look_again_us = 200;
    explicit session(host h, std::int64_t look_again = look_again_us);
    template <whole_host H> explicit session(H& h, std::int64_t look_again = look_again_us)
        : session(host_of(h), look_again) {}
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    screen model;
    key_queue keys;
    mouse_driver mouse;
    decoder parser; // everything a byte source sends: keys, mouse reports, answers
    host io;        // the host: frames out; input, the clock and its waits in
    std::uint32_t generator = 0;
    bool mouse_missing = false; // service 0 found no mouse
    // A canvas a picture file brought (cizim --open), for the program to
    // put over the one it drew; taken by put_opened_canvas.
    struct opened_canvas {
        canvas_area area;
        std::vector<cell> cells; // row by row
    };
    std::optional<opened_canvas> opened;

    // Shows the model (with the cursors over it) if anything changed since
    // it was last shown, and all of it when the host lost the picture.
    void flush();
    // Reads what the host's sources have, waiting at most `timeout_us`, and
    // turns it into queued keys, mouse reports and answers. Returns the
    // bytes and events read.
    std::size_t pump(std::int64_t timeout_us, read_reason why);
    // Whether a mouse can be reported: the sources are asked once, and the
    // input is read on while they ask their terminals. Asking may wait for
    // the answer: what was drawn before is shown first, as before any wait.
    bool find_mouse();
    // kbhit's look at the terminal: a short wait, or a sleep until input
    // while the program does nothing but poll.
    void poll_keyboard();
    // The program read the clock: a poll after it is not idle.
    void keep_time() { ++activity_; }

    // Before a position read (service 3), once a pass of the program's
    // polling loop: shows the screen and reads the terminal, waiting for it
    // when the pass before changed nothing.
    void before_position_read();

    // A poll of the mouse (services 1, 2, 4, 5) that can skip its look at
    // the host: every source's input flag is down, nothing read waits to be
    // decoded and no escape waits for its timeout. Every
    // `quiet_look_every`-th such poll still looks, a few times a pass of a
    // polling loop, so that a busy loop keeps the host's clock and the
    // yields it keeps by it.
    static constexpr std::uint32_t quiet_look_every = 1024;
    bool quiet_poll();

private:
    void take(const input_event& e, bool in_units);
    void let_go();
    bool show(); // whether a picture went to the host
    input_got read_sources(std::int64_t timeout_us, read_reason why);
    void read_while_asking();
    std::size_t decode_unread();
    bool quiet_sources() const {
        return !input_waiting_.empty() && *input_waiting_.front() == 0 &&
               (input_waiting_.size() == 1 || others_quiet());
    }
    bool others_quiet() const;

    // What was last shown, so that a flush with no change costs nothing.
    struct shown_state {
        std::uint64_t version = ~std::uint64_t{0};
        std::uint64_t bells = 0;
        int cursor_x = 0, cursor_y = 0;
        bool mouse_on = false;
        int mouse_x = 0, mouse_y = 0;
    };
    shown_state shown_;
    // The model and the driver at the last position read.
    struct mouse_seen {
        int x = 0, y = 0;
        std::uint16_t buttons = 0;
        friend bool operator==(const mouse_seen&, const mouse_seen&) = default;
    };
    std::uint64_t idle_version_ = ~std::uint64_t{0};
    mouse_seen idle_mouse_;
    std::int64_t last_byte_us_ = 0;
    std::int64_t sequence_end_us() const;
    // Frames shown, reads that brought bytes and timed waits, counted; the
    // count at the end of the last keyboard poll that found nothing.
    std::uint64_t activity_ = 0;
    std::uint64_t idle_activity_ = ~std::uint64_t{0};
    // The bytes or events of the last read not taken yet, and the source
    // they came from: decoding stops while the key queue has no room for
    // one more key.
    std::array<std::uint8_t, 4096> unread_{};
    std::array<input_event, 64> unread_events_{};
    bool unread_are_events_ = false;
    std::size_t unread_at_ = 0;
    std::size_t unread_end_ = 0;
    input_source* from_;                      // the source of the bytes the decoder reads
    std::optional<std::size_t> stopped_with_; // the queue's size when decoding stopped for room
    std::int64_t look_again_;
    // Each source's input flag; empty when one of them has none. Where
    // there is one source, a quiet poll looks at the first alone.
    short_list<const int*> input_waiting_;
    std::uint32_t quiet_polls_ = 0;
    std::int64_t last_empty_look_us_ = std::numeric_limits<std::int64_t>::min() / 2; // none yet
    std::optional<bool> mouse_found_;
};

session& active();

// --- conio ---------------------------------------------------------------
void textmode(int mode);
void clrscr();
void textcolor(int c);
void textbackground(int c);
void gotoxy(int x, int y);
void delay(unsigned ms);
int kbhit();
int getch();

void put_text(cp857::bytes text, std::span<const long> args, bool keep_attribute);

template <format_argument... A> void cprintf(format<std::type_identity_t<A>...> f, A... a) {
    const std::array<long, sizeof...(A)> args{static_cast<long>(a)...};
    put_text(f.text, args, false);
}
// Standard output: the characters land at the cursor, each cell keeps its colours.
template <format_argument... A> void printf(format<std::type_identity_t<A>...> f, A... a) {
    const std::array<long, sizeof...(A)> args{static_cast<long>(a)...};
    put_text(f.text, args, true);
}

// Not a PC service: the cells of a picture opened at start (cizim --open)
// over the canvas just drawn, once; the attribute and the cursor stay.
void put_opened_canvas();

// --- video BIOS: interrupt 10h, AH = 01h -----------------------------------
void set_cursor_shape(int start, int end); // start 2, end 0 hides the cursor

// --- clock and generator ---------------------------------------------------
long time();               // seconds, from the system clock
void srand(unsigned seed); // state = seed (its low 16 bits), upper half 0
int rand();                // state = state * 22695477 + 1; bits 16 to 30

// --- mouse driver: interrupt 33h ---------------------------------------------
//
// The services that look at the terminal: the reset, the position read and
// a poll that is not quiet.
registers int33_looking(registers in);
// A quiet poll is answered here, inline in the caller, and reaches no wait:
// on a host whose waits are costly to reach (one that must unwind and rewind
// the stack to give way to its caller slows every function from which a
// wait can be reached), the 2,680 polls of one pass of cizim's loop stay
// out of that cost.
inline registers int33(registers in) {
    session& s = active();
    if (in.ax != 0 && in.ax != 3 && s.quiet_poll()) return s.mouse.call(in);
    return int33_looking(in);
}

} // namespace console

// SPDX-License-Identifier: GPL-2.0-or-later
// The seam between the console services and the outside world. The
// services keep the screen model, the key queue and the mouse driver; a
// host is three things behind them: a display that shows frames of the
// model, the input sources that bring back what the user did, and a clock.
// One object may be all three.
#pragma once

#include <array>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "console/decoder.hpp"
#include "console/mouse.hpp"
#include "console/screen.hpp"

namespace console {

// One picture to show: the model's cells plus what is drawn over them.
struct frame {
    int cols = 80;
    int rows = 25;
    std::span<const cell> cells; // rows * cols, row by row
    bool cursor_visible = false;
    int cursor_x = 1; // 1-based, in cells
    int cursor_y = 1;
    // The mouse cursor, as a PC text-mode driver draws it: the cell under
    // the mouse with its attribute XOR 77h, over the model, never in it.
    bool mouse_visible = false;
    int mouse_x = 1; // 1-based, in cells
    int mouse_y = 1;
    std::uint64_t bells = 0; // bells rung since the previous frame
    // The picture shown is not what was shown (a resize, a return from a
    // stop, a question the terminal may have printed): every cell is drawn
    // again.
    bool redraw_all = false;

    static constexpr std::uint8_t mouse_cursor_mask = 0x77;
    std::size_t index(int x, int y) const { return cell_index(cols, x, y); }
    cell at(int x, int y) const { return cells[index(x, y)]; }
    bool mouse_at(int x, int y) const { return mouse_visible && x == mouse_x && y == mouse_y; }
    // The cell as the user sees it: the model's cell with the mouse cursor over it.
    cell shown(int x, int y) const {
        cell c = at(x, y);
        if (mouse_at(x, y)) c.attr ^= mouse_cursor_mask;
        return c;
    }
};

// Why a read waits: for the time to pass, or for input. The headless host
// ends a scripted run on an input wait with nothing left to give.
enum class read_reason : std::uint8_t {
    time,  // delay: the read only fills the key queue while the time runs
    input, // getch, kbhit, an idle mouse poll: the program has nothing else to do
};

// What the services tell the clock of the program's waits (the headless
// host keeps a log of them; the terminal host ignores them).
enum class wait_kind : std::uint8_t { delay, getch, kbhit, mouse_call };
struct wait_record {
    wait_kind kind;
    int value; // delay: ms; mouse_call: service number; else 0
};

// Where the frames go.
class display {
public:
    virtual ~display() = default;
    // Brings the display up to `f`, in one write where there is a terminal.
    virtual void present(const frame& f) = 0;
    // Whether the picture shown was lost since the last call (each loss is
    // told once); the session's next flush then redraws every cell. Input
    // only flows in: a display never redraws on its own.
    virtual bool picture_lost() = 0;
    // Whether the picture is out of the user's sight (the terminal is too
    // small for it and a notice shows in its place): the session then drops
    // the keys and clicks that come, so that nothing acts on what cannot be
    // seen.
    virtual bool picture_hidden() { return false; }
};

// The host's time.
class clock {
public:
    virtual ~clock() = default;
    // Monotonic time in microseconds.
    virtual std::int64_t now_us() = 0;
    // The date and time as seconds, for the program's `time`.
    virtual std::int64_t wall_seconds() = 0;
    // Told of each wait and each mouse call, but for the quiet polls.
    virtual void note(const wait_record& /*w*/) {}
};

// Where one read of an input source puts what it brings, and how much it
// brought: bytes as a terminal sends them, for the session's one decoder,
// or events ready made (keys as the PC's codes, mouse events already in the
// driver's units, in `col` and `row` from 0). A read brings one or the other.
struct input_room {
    std::span<std::uint8_t> bytes;
    std::span<input_event> events;
};
struct input_got {
    std::size_t bytes = 0;
    std::size_t events = 0;
    bool empty() const { return bytes == 0 && events == 0; }
};

// A source of the user's input: a terminal's bytes, a console's records,
// the events a host is handed. Only `read` is a must; the rest has what a
// source that asks its terminal nothing needs.
class input_source {
public:
    virtual ~input_source() = default;
    // Waits at most `timeout_us` (0: no wait) for input, and reads what has
    // come, as far as it has room.
    virtual input_got read(input_room room, std::int64_t timeout_us, read_reason why) = 0;

    // A mouse report the decoder read from this source's bytes, as the
    // report gave it (`col`, `row` from 1; `sgr` its form), in the driver's
    // units for a screen of `screen` cells. By default a report names a cell.
    virtual mouse_units mouse_position(const input_event& report, shape screen) {
        return units_of_cell(report.col, report.row, screen);
    }
    // The letters of the locale's one-byte character set, where the bytes
    // are each one letter (ISO-8859-9, say); none where they are UTF-8.
    virtual std::optional<byte_keys> eight_bit_keys() { return std::nullopt; }
    // Nonzero while a read has something to do: input waits, where it
    // arrives between the program's calls (events handed to the host), or a
    // round of questions waits for its end. While it is zero a mouse poll need not
    // read; nullptr: every mouse call reads.
    virtual const int* input_waiting() { return nullptr; }
    // The picture was hidden: the buttons count as let go until a new
    // press. (The decoder lets go of what it read from bytes itself.)
    virtual void let_go() {}

    // The program looks for a mouse (service 0). A source may ask its
    // terminal first, after the picture that is shown next: the session
    // reads on while `asking` says the answers are still to come, for
    // `asking_limit_us` at most, then takes `mouse_present`, once.
    static constexpr std::int64_t asking_limit_us = 1'000'000;
    virtual void ask_about_mouse() {}
    virtual bool asking() { return false; }
    virtual bool mouse_present() { return false; }
    // An answer to a question, decoded from this source's bytes.
    virtual void answer(const input_event& /*reply*/) {}
    // Whether an answer is owed now: an Esc may then begin one, and waits
    // longer before it is the Esc key.
    virtual bool answer_owed() { return false; }
};

// A short list kept in place: a host's input sources, one at least, and
// what the session keeps of each. Nothing in it allocates or throws.
template <class T> class short_list {
public:
    static constexpr std::size_t capacity = 4;
    short_list() = default;
    short_list(std::initializer_list<T> items) {
        assert(items.size() <= capacity);
        for (T t : items) push_back(t);
    }
    void push_back(T t) {
        assert(size_ < capacity);
        items_[size_++] = t;
    }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T front() const { return items_[0]; }
    T operator[](std::size_t i) const { return items_[i]; }

private:
    std::array<T, capacity> items_{};
    std::size_t size_ = 0;
};

// A host: its display, its input sources and its clock. With several
// sources the first is the one a read waits on; the others are looked at,
// without a wait, before it (see session::pump).
struct host {
    display& shows;
    short_list<input_source*> inputs;
    clock& time;
};

// A host that is one object, with one source.
template <class H>
concept whole_host =
    std::derived_from<H, display> && std::derived_from<H, input_source> && std::derived_from<H, clock>;

template <whole_host H> host host_of(H& h) { return {h, {&h}, h}; }

} // namespace console

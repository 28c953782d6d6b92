// SPDX-License-Identifier: GPL-2.0-or-later
// The one seam between the console services and the outside world. The
// services keep the screen model and the input queue; a host shows frames of
// that model and brings back the bytes the user typed, on a clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/answers.hpp"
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
    // The terminal's picture is not what was shown (a resize, a return from a
    // stop, a question it may have printed): every cell is drawn again.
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

// What the services tell the host of the program's waits (the headless host
// keeps a log of them; the terminal host ignores them).
enum class wait_kind : std::uint8_t { delay, getch, kbhit, mouse_call };
struct wait_record {
    wait_kind kind;
    int value; // delay: ms; mouse_call: service number; else 0
};

class host {
public:
    virtual ~host() = default;
    // Brings the display up to `f`, in one write where there is a terminal.
    virtual void present(const frame& f) = 0;
    // Writes `bytes` to the terminal as they are: a question, whose answer
    // comes back through read like everything else the terminal sends.
    virtual void send(std::string_view bytes) = 0;
    // Whether the picture on the terminal was lost since the last call (each
    // loss is told once); the session's next flush then redraws every cell.
    // Input only flows in: a host never redraws on its own.
    virtual bool picture_lost() = 0;
    // Whether the picture is out of the user's sight (the terminal is too
    // small for it and a notice shows in its place): the session then drops
    // the keys and clicks that come, so that nothing acts on what cannot be
    // seen.
    virtual bool picture_hidden() { return false; }
    // Reads what the user typed; waits at most `timeout_us` (0: no wait) for
    // the first byte. Returns the number of bytes read, 0 when none came.
    virtual std::size_t read(std::span<std::uint8_t> buf, std::int64_t timeout_us, read_reason why) = 0;
    // Monotonic time in microseconds.
    virtual std::int64_t now_us() = 0;
    // The date and time as seconds, for the program's `time`.
    virtual std::int64_t wall_seconds() = 0;
    // Whether the terminal is worth asking about at all where the program
    // asks about the mouse (the session then asks at least for the device
    // attributes, and what further_questions gives); a terminal that would
    // print the questions is not asked.
    virtual bool may_ask_mouse() = 0;
    // Whether a mouse can be reported, from what the terminal answered (all
    // empty when it was not asked); when it can, reporting is switched on.
    // Called once.
    virtual bool open_mouse(const mouse_answers& a) = 0;
    // Whether the host's SGR mouse reports give the pointer in pixels of the
    // VGA's 640x400 picture, from 1 (as xterm's SGR-Pixels mode), not in
    // cells: the driver then keeps it to its own unit.
    virtual bool pointer_in_pixels() { return false; }
    // The letters of the locale's one-byte character set, where the
    // terminal sends each as one byte (ISO-8859-9, say); none where it
    // sends UTF-8.
    virtual std::optional<byte_keys> eight_bit_keys() { return std::nullopt; }
    // The host's first questions about the terminal (its type, its name),
    // harmless to any terminal, asked once at the start of the session's one
    // round of questions; empty: none.
    virtual std::string terminal_questions() { return {}; }
    // After the answers to the first questions: what the terminal showed it
    // answers, the mouse question among them where `mouse` (the program
    // asks about the mouse); empty: nothing more.
    virtual std::string further_questions(bool /*mouse*/) { return {}; }
    // Each answer that came in that round, and its device attributes
    // whenever they come.
    virtual void answered(const input_event& /*reply*/) {}
    // The round is over: the device attributes came, or the wait ran out.
    virtual void questions_done() {}
    // Device attributes that no round of questions owes: true when the host
    // asked for them itself, after a frame, to learn when the terminal has
    // shown it; they are then the host's alone.
    virtual bool take_own_answer() { return false; }
    // Told of each wait and each mouse call, but for the quiet polls below.
    virtual void note(const wait_record&) {}
    // Nonzero while input waits to be read, where the host's input arrives
    // between the program's calls (the page's events); while it is zero, a
    // mouse poll need not call the host. nullptr: every mouse call reads.
    virtual const int* input_waiting() { return nullptr; }
};

} // namespace console

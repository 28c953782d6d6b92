// SPDX-License-Identifier: GPL-2.0-or-later
// The console services over the running session. Every wait shows the
// model first, so whatever was drawn before a wait is on the screen during
// it; every wait also reads the terminal, so keys typed meanwhile queue up.
#include "console/console.hpp"

#include <algorithm>
#include <cassert>
#include <limits>

namespace console {

namespace {
session* current = nullptr;

// How long kbhit may wait on the terminal before it says no key: the PC
// program polls without pause, and this keeps that loop off the processor.
constexpr std::int64_t kbhit_wait_us = 10'000;
// A wait for input with nothing timed ahead: getch, a poll repeated with
// nothing in between, a mouse read that would see what it saw before. It
// ends on input, and on a resize or a continue (their signals end any wait
// of a host); the hour only keeps the number one that every host takes.
constexpr std::int64_t until_input_us = 3'600'000'000;
} // namespace

// --- key queue ----------------------------------------------------------------

void key_queue::push(const input_event& key) {
    const std::size_t need = key.code == 0 ? 2 : 1;
    if (codes_.room() < need) return;
    codes_.push(key.code);
    if (need == 2) codes_.push(key.scan);
}

// --- session ------------------------------------------------------------------

namespace {

// One decoder reads every byte source: the letters of the first that has
// a one-byte character set are its letters.
std::optional<byte_keys> eight_bit_of(const host& h) {
    for (input_source* s : h.inputs)
        if (std::optional<byte_keys> k = s->eight_bit_keys()) return k;
    return std::nullopt;
}

// Every source's input flag, or none where one source has none.
short_list<const int*> flags_of(const host& h) {
    short_list<const int*> flags;
    for (input_source* s : h.inputs) {
        const int* f = s->input_waiting();
        if (f == nullptr) return {};
        flags.push_back(f);
    }
    return flags;
}

} // namespace

session::session(host h, std::int64_t look_again)
    : parser(eight_bit_of(h)), io(h), from_(io.inputs.front()), look_again_(look_again),
      input_waiting_(flags_of(io)) {
    assert(!io.inputs.empty());
    assert(current == nullptr);
    current = this;
}

session::~session() { current = nullptr; }

session& active() {
    assert(current != nullptr);
    return *current;
}

void session::flush() { show(); }

bool session::show() {
    const bool lost = io.shows.picture_lost();
    const bool mouse_on = mouse.cursor_visible();
    const int mx = mouse_on ? mouse.cell_x() : 0;
    const int my = mouse_on ? mouse.cell_y() : 0;
    const bool cursor_moved = model.cursor_visible() &&
                              (model.cursor_x() != shown_.cursor_x || model.cursor_y() != shown_.cursor_y);
    if (!lost && shown_.version == model.version() && !cursor_moved && mouse_on == shown_.mouse_on &&
        mx == shown_.mouse_x && my == shown_.mouse_y)
        return false;
    frame f;
    f.cols = model.cols();
    f.rows = model.rows();
    f.cells = model.cells();
    f.cursor_visible = model.cursor_visible();
    f.cursor_x = model.cursor_x();
    f.cursor_y = model.cursor_y();
    f.mouse_visible = mouse_on;
    f.mouse_x = mx;
    f.mouse_y = my;
    f.bells = model.bells() - shown_.bells;
    f.redraw_all = lost;
    io.shows.present(f);
    if (io.shows.picture_hidden()) let_go();
    ++activity_;
    shown_ = {model.version(), model.bells(), model.cursor_x(), model.cursor_y(), mouse_on, mx, my};
    return true;
}

std::size_t session::pump(std::int64_t timeout_us, read_reason why) {
    if (unread_at_ < unread_end_) return decode_unread();
    if (why == read_reason::time && timeout_us > 0) ++activity_; // the program keeps time
    // The mouse driver looks at the terminal at every call, thousands of
    // times in one pass of a polling loop; between two of those looks that
    // found nothing, the terminal is asked again only after a short while.
    // With no interval (a host whose empty look is cheaper than its clock)
    // every poll looks.
    if (timeout_us == 0 && look_again_ > 0) {
        const std::int64_t now = io.time.now_us();
        if (now - last_empty_look_us_ < look_again_) return 0;
        last_empty_look_us_ = now;
    }
    // An unfinished sequence is waited for until its time is up, and then
    // taken as it stands (a lone Esc is the Esc key): a wait on the clock.
    if (parser.pending()) {
        timeout_us = std::min(timeout_us, std::max<std::int64_t>(sequence_end_us() - io.time.now_us(), 0));
        why = read_reason::time;
    }
    const input_got got = read_sources(timeout_us, why);
    const std::size_t n = got.bytes + got.events;
    if (n > 0) {
        ++activity_;
        last_empty_look_us_ = std::numeric_limits<std::int64_t>::min() / 2;
        last_byte_us_ = io.time.now_us();
        unread_are_events_ = got.events > 0;
        unread_at_ = 0;
        unread_end_ = n;
        decode_unread();
    } else if (parser.pending() && io.time.now_us() >= sequence_end_us()) {
        parser.timeout([this](const input_event& e) { take(e, false); });
    }
    return n;
}

// The first source is the one that waits: the host's own, whose wait ends
// on what ends any wait of the host (a resize, a continue). The others are
// looked at before it without a wait, so that what they hold is taken at
// once, though input on them does not end the first one's wait. While the
// decoder holds part of a sequence, only its source is read, so that no
// other's bytes run into it.
input_got session::read_sources(std::int64_t timeout_us, read_reason why) {
    const input_room room{unread_, unread_events_};
    if (parser.pending()) return from_->read(room, timeout_us, why);
    for (std::size_t i = 1; i < io.inputs.size(); ++i) {
        const input_got got = io.inputs[i]->read(room, 0, why);
        if (got.empty()) continue;
        if (got.bytes > 0) from_ = io.inputs[i];
        return got;
    }
    const input_got got = io.inputs.front()->read(room, timeout_us, why);
    if (got.bytes > 0) from_ = io.inputs.front();
    return got;
}

// When an unfinished sequence is given up: its wait counts from the last
// byte read. A string waits long only for an answer still owed.
std::int64_t session::sequence_end_us() const {
    return last_byte_us_ + parser.timeout_us(from_->answer_owed());
}

// A poll that follows one that found nothing, with nothing in between (no
// frame, no byte read, no delay, no look at the clock), would find nothing
// again until input comes: it sleeps until then. A loop that draws, reads
// or keeps time between its polls keeps the short wait, so its timing is
// what it always was; and a poll's answer is the same either way.
void session::poll_keyboard() {
    const bool idle = activity_ == idle_activity_;
    const bool empty = pump(idle ? until_input_us : kbhit_wait_us, read_reason::input) == 0 && keys.empty();
    idle_activity_ = empty ? activity_ : ~std::uint64_t{0};
}

// A burst of keys (auto-repeat, a paste) is decoded only as far as the key
// queue has room for one more key; the rest waits for the program to take
// keys. A program that took none since decoding stopped (one that never
// reads the keyboard, or does not now) has the rest decoded all the same,
// and the keys that do not fit are dropped, as the PC's keyboard buffer
// drops them; the mouse reports among them still count. Returns the bytes
// decoded.
std::size_t session::decode_unread() {
    const bool no_key_taken = stopped_with_ && keys.size() >= *stopped_with_;
    stopped_with_.reset();
    const std::size_t from = unread_at_;
    const auto decoded = [this](const input_event& e) { take(e, false); };
    for (; unread_at_ < unread_end_; ++unread_at_) {
        if (!no_key_taken && keys.room() < 2) {
            stopped_with_ = keys.size();
            break;
        }
        if (unread_are_events_) take(unread_events_[unread_at_], true);
        else parser.feed(unread_[unread_at_], decoded);
    }
    return unread_at_ - from;
}

// Behind the too-small notice a key or a click would act on a picture the
// user cannot see: both are dropped, and a stroke held then ends there.
// An answer goes back to the source whose bytes brought it.
void session::take(const input_event& e, bool in_units) {
    if (e.type != input_event::kind::reply && io.shows.picture_hidden()) {
        if (e.type == input_event::kind::mouse) let_go();
        return;
    }
    switch (e.type) {
    case input_event::kind::key: keys.push(e); break;
    case input_event::kind::mouse:
        mouse.report(in_units ? mouse_units{e.col, e.row}
                              : from_->mouse_position(e, {model.cols(), model.rows()}),
                     e.buttons, last_byte_us_);
        break;
    case input_event::kind::reply: from_->answer(e); break;
    }
}

// The buttons count as let go until the host reports a new press.
void session::let_go() {
    mouse.let_go();
    parser.let_go();
    for (input_source* s : io.inputs) s->let_go();
}

// The sources learn that the program looks for a mouse before the picture
// drawn so far goes out: a question goes after it, and its answers come
// back with the keys, so what the user types meanwhile queues up as in any
// wait.
bool session::find_mouse() {
    if (mouse_found_) {
        flush();
        return *mouse_found_;
    }
    for (input_source* s : io.inputs) s->ask_about_mouse();
    show();
    read_while_asking();
    bool found = false;
    for (input_source* s : io.inputs) found = s->mouse_present() || found;
    mouse_found_ = found;
    return found;
}

// A source owes its answers within its round's time, and ends its own
// waits there; the bound keeps a source that never stops asking from
// holding the program.
void session::read_while_asking() {
    const auto asking = [this] {
        return std::any_of(io.inputs.begin(), io.inputs.end(), [](input_source* s) { return s->asking(); });
    };
    const std::int64_t end = io.time.now_us() + input_source::asking_limit_us;
    for (std::int64_t left = end - io.time.now_us(); asking() && left > 0; left = end - io.time.now_us())
        pump(left, read_reason::time);
}

// --- conio --------------------------------------------------------------------

void textmode(int mode) { active().model.textmode(mode); }
void clrscr() { active().model.clrscr(); }
void textcolor(int c) { active().model.textcolor(c); }
void textbackground(int c) { active().model.textbackground(c); }
void gotoxy(int x, int y) { active().model.gotoxy(x, y); }
void set_cursor_shape(int start, int end) { active().model.set_cursor_shape(start, end); }

void put_text(cp857::bytes text, std::span<const long> args, bool keep_attribute) {
    screen& m = active().model;
    expand(text, args, [&](std::uint8_t b) { keep_attribute ? m.put_keep(b) : m.put(b); });
}

void delay(unsigned ms) {
    session& s = active();
    s.io.time.note({wait_kind::delay, static_cast<int>(ms)});
    s.flush();
    const std::int64_t deadline = s.io.time.now_us() + static_cast<std::int64_t>(ms) * 1000;
    for (std::int64_t left = deadline - s.io.time.now_us(); left > 0; left = deadline - s.io.time.now_us()) {
        s.pump(left, read_reason::time);
        s.flush(); // a resize or a stop may ask for a redraw meanwhile
    }
    // What the hand did while the program waited is over: a position held
    // back from before the wait is not shown after it. (Only the program's
    // own waits count: a write the terminal is slow to take keeps a stroke
    // whole.)
    s.mouse.catch_up(s.io.time.now_us());
}

int kbhit() {
    session& s = active();
    s.io.time.note({wait_kind::kbhit, 0});
    if (!s.keys.empty()) return 1;
    s.flush();
    s.poll_keyboard();
    return s.keys.empty() ? 0 : 1;
}

int getch() {
    session& s = active();
    s.io.time.note({wait_kind::getch, 0});
    while (s.keys.empty()) {
        s.flush();
        s.pump(until_input_us, read_reason::input);
    }
    return s.keys.pop();
}

// --- a picture opened at start -------------------------------------------------

void put_opened_canvas() {
    session& s = active();
    if (!s.opened) return;
    screen& m = s.model;
    const std::uint8_t attribute = m.attribute();
    const int x = m.cursor_x();
    const int y = m.cursor_y();
    const canvas_area& a = s.opened->area;
    auto c = s.opened->cells.cbegin();
    for (int row = a.top; row < a.top + a.height; ++row) {
        m.gotoxy(a.left, row);
        for (int col = a.left; col < a.left + a.width && c != s.opened->cells.cend(); ++col, ++c) {
            m.textcolor(c->attr & 0x8F);
            m.textbackground(c->attr >> 4U);
            m.put(c->ch);
        }
    }
    m.textcolor(attribute & 0x8F);
    m.textbackground(attribute >> 4U);
    m.gotoxy(x, y);
    s.opened.reset();
}

// --- clock and generator ------------------------------------------------------

long time() {
    session& s = active();
    s.keep_time();
    return static_cast<long>(s.io.time.wall_seconds());
}

void srand(unsigned seed) { active().generator = seed & 0xFFFFU; }

int rand() {
    std::uint32_t& state = active().generator;
    state = state * 22695477U + 1U;
    return static_cast<int>((state >> 16) & 0x7FFFU);
}

// --- mouse driver -------------------------------------------------------------

// Service 3 is read once per pass of a polling loop. When the pass before
// changed nothing on the screen, and the driver has nothing new since the
// last read, the next pass would do exactly the same again: so the read
// waits for the terminal instead of spinning.
void session::before_position_read() {
    mouse.end_pass();
    const mouse_seen now{mouse.x(), mouse.y(), mouse.buttons()};
    // A click held back for the next pass is a change still to come.
    const bool unchanged = model.version() == idle_version_ && now == idle_mouse_ && !mouse.holding();
    flush();
    if (pump(0, read_reason::time) == 0 && unchanged) pump(until_input_us, read_reason::input);
    idle_version_ = model.version();
    idle_mouse_ = {mouse.x(), mouse.y(), mouse.buttons()};
}

bool session::others_quiet() const {
    return std::all_of(input_waiting_.begin() + 1, input_waiting_.end(),
                       [](const int* f) { return *f == 0; });
}

bool session::quiet_poll() {
    return quiet_sources() && unread_at_ >= unread_end_ && !parser.pending() &&
           ++quiet_polls_ % quiet_look_every != 0;
}

registers int33_looking(registers in) {
    session& s = active();
    s.io.time.note({wait_kind::mouse_call, in.ax});
    switch (in.ax) {
    case 0: {
        const bool present = s.find_mouse();
        if (!present) s.mouse_missing = true;
        return s.mouse.reset(present, s.model.cols(), s.model.rows());
    }
    case 3: s.before_position_read(); break;
    default: s.pump(0, read_reason::time); break;
    }
    return s.mouse.call(in);
}

} // namespace console

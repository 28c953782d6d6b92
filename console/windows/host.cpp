// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/windows/host.hpp"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <mmsystem.h>

#include "console/cp857.hpp"
#include "console/palette.hpp"
#include "console/vt/columns.hpp"
#include "console/windows/kept.hpp"
#include "console/words.hpp"

namespace console {

namespace {

constexpr std::uint8_t full_block = 0xDB;
constexpr WORD normal = 0x07;
// The PC's underline cursor: two scan lines of the sixteen of a cell.
constexpr DWORD cursor_percent = 13;
// More bells than this between two frames ring as this many.
constexpr std::uint64_t max_bells = 16;
// Records taken at once; more wait for the next read.
constexpr DWORD records_at_once = 64;

// The console's control handler, on a thread of its own, reaches the host here.
std::atomic<windows_host*> active_host{nullptr};

[[noreturn]] void fail(const char* what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

// The PC's colours as the console's colour table holds them (0x00BBGGRR).
void set_pc_colours(CONSOLE_SCREEN_BUFFER_INFOEX& info) {
    for (std::size_t i = 0; i < palette::vga.size(); ++i) {
        const palette::rgb c = palette::vga[i];
        info.ColorTable[i] = RGB(c.r, c.g, c.b);
    }
}

// SetConsoleScreenBufferInfoEx takes the window's right and bottom edges as
// one past the last cell, where GetConsoleScreenBufferInfoEx gives the last.
// (Wine refuses that, and keeps a colour table of its own: there the call
// changes nothing.)
bool set_info(HANDLE out, CONSOLE_SCREEN_BUFFER_INFOEX info) {
    ++info.srWindow.Right;
    ++info.srWindow.Bottom;
    return ::SetConsoleScreenBufferInfoEx(out, &info) != 0;
}

// A cell as the console shows it. The PC's bit 7 is blink, the console's
// a bright background: the background keeps its three bits and the glyph
// stays, as a terminal that shows no blink draws it. A full block that does
// not blink is a blank on its colour, which no font leaves a seam in.
CHAR_INFO shown(cell c) {
    CHAR_INFO ci{};
    const WORD fg = c.attr & 0x0F;
    if (c.ch == full_block && (c.attr & 0x80) == 0) {
        ci.Char.UnicodeChar = L' ';
        ci.Attributes = static_cast<WORD>(fg | fg << 4);
    } else {
        ci.Char.UnicodeChar = static_cast<WCHAR>(cp857::glyph(c.ch));
        ci.Attributes = static_cast<WORD>(c.attr & 0x7F);
    }
    return ci;
}

CHAR_INFO blank() {
    CHAR_INFO ci{};
    ci.Char.UnicodeChar = L' ';
    ci.Attributes = normal;
    return ci;
}

bool same(const CHAR_INFO& a, const CHAR_INFO& b) {
    return a.Char.UnicodeChar == b.Char.UnicodeChar && a.Attributes == b.Attributes;
}

// Wine's console on a Unix terminal turns on no mouse reporting there: its
// console has a window that is never shown.
bool wine_on_a_terminal() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const bool wine = ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    return wine && ::IsWindowVisible(::GetConsoleWindow()) == 0;
}

// Ctrl-C and Ctrl-Break end the program as Windows ends one that does not
// handle them, once the console is given back; closing the window, a log-off
// or a shutdown as well.
BOOL WINAPI on_control(DWORD) {
    if (windows_host* h = active_host.load(); h != nullptr) h->give_back();
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

// The text that fits in `width` columns: the longer notice, the shorter,
// or the size alone.
std::wstring notice_text(const notice_words& w, int cols, int rows, int width) {
    const std::string need = std::to_string(cols) + "x" + std::to_string(rows);
    for (const std::string& s : {words::filled(w.too_small, need), words::filled(w.needed, need), need}) {
        std::wstring t;
        for (std::size_t i = 0; i < s.size();)
            t += static_cast<wchar_t>(cp857::next_utf8(s.data(), s.size(), i));
        if (static_cast<int>(t.size()) <= width) return t;
    }
    return std::wstring(need.begin(), need.begin() + std::min<std::size_t>(need.size(), std::max(width, 0)));
}

} // namespace

windows_host::windows_host(notice_words notice)
    : in_(::GetStdHandle(STD_INPUT_HANDLE)), user_out_(::GetStdHandle(STD_OUTPUT_HANDLE)),
      words_(std::move(notice)) {
    saved_info_.cbSize = sizeof saved_info_;
    if (::GetConsoleMode(in_, &saved_in_mode_) == 0) fail("GetConsoleMode");
    if (::GetConsoleScreenBufferInfoEx(user_out_, &saved_info_) == 0) fail("GetConsoleScreenBufferInfoEx");
    ::GetConsoleCursorInfo(user_out_, &saved_cursor_);
    ::QueryPerformanceFrequency(&frequency_);
    out_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (out_ == INVALID_HANDLE_VALUE) fail("CreateConsoleScreenBuffer");
    // The program's buffer is the user's window, no more: nothing to scroll.
    CONSOLE_SCREEN_BUFFER_INFOEX info = saved_info_;
    const SHORT cols = static_cast<SHORT>(saved_info_.srWindow.Right - saved_info_.srWindow.Left + 1);
    const SHORT rows = static_cast<SHORT>(saved_info_.srWindow.Bottom - saved_info_.srWindow.Top + 1);
    info.dwSize = {cols, rows};
    info.srWindow = {0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
    info.dwCursorPosition = {0, 0};
    info.wAttributes = normal;
    set_pc_colours(info);
    ::SetConsoleMode(out_, ENABLE_PROCESSED_OUTPUT);
    active_host = this;
    ::SetConsoleCtrlHandler(on_control, TRUE);
    if (::SetConsoleActiveScreenBuffer(out_) == 0) {
        const DWORD error = ::GetLastError();
        give_back();
        ::SetLastError(error);
        fail("SetConsoleActiveScreenBuffer");
    }
    set_info(out_, info);
    // Ctrl-C and Ctrl-Break reach the control handler; QuickEdit's selection,
    // which would hold the program's output, is off while it runs.
    ::SetConsoleMode(in_, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    ::timeBeginPeriod(1);
    take_size();
}

windows_host::~windows_host() { give_back(); }

void windows_host::give_back() {
    ::AcquireSRWLockExclusive(&lock_);
    if (!given_back_) {
        given_back_ = true;
        ::SetConsoleMode(in_, saved_in_mode_);
        ::SetConsoleActiveScreenBuffer(user_out_);
        set_info(user_out_, saved_info_);
        ::SetConsoleCursorInfo(user_out_, &saved_cursor_);
        keep_last_picture();
        ::CloseHandle(out_);
        ::timeEndPeriod(1);
        active_host = nullptr;
    }
    ::ReleaseSRWLockExclusive(&lock_);
}

// The last picture stays, as on a terminal: copied into the user's buffer
// where kept_at says. Its colours are the user's table's from now on, in the
// PC's order as the console's.
void windows_host::keep_last_picture() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (last_.empty() || ::GetConsoleScreenBufferInfo(user_out_, &info) == 0) return;
    const windows::kept_place k =
        windows::kept_at(info.dwCursorPosition.X, info.dwCursorPosition.Y, info.dwSize.Y, last_rows_);
    if (k.scroll > 0) {
        const SMALL_RECT moved{0, static_cast<SHORT>(k.scroll), static_cast<SHORT>(info.dwSize.X - 1),
                               static_cast<SHORT>(info.dwSize.Y - 1)};
        const CHAR_INFO fill = blank();
        ::ScrollConsoleScreenBufferW(user_out_, &moved, nullptr, COORD{0, 0}, &fill);
    }
    const int width = std::min<int>(last_width_, info.dwSize.X);
    SMALL_RECT area{0, static_cast<SHORT>(k.top), static_cast<SHORT>(width - 1),
                    static_cast<SHORT>(k.top + k.rows - 1)};
    ::WriteConsoleOutputW(user_out_, last_.data(),
                          COORD{static_cast<SHORT>(last_width_), static_cast<SHORT>(last_rows_)},
                          COORD{0, static_cast<SHORT>(k.skip)}, &area);
    ::SetConsoleCursorPosition(user_out_, COORD{0, static_cast<SHORT>(k.top + k.rows)});
}

// The window's size, its buffer cut to it and its view at the top left, so
// that the picture's cells are the buffer's and the mouse's.
void windows_host::take_size() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(out_, &info) == 0) return;
    const SMALL_RECT w = info.srWindow;
    const size now{w.Right - w.Left + 1, w.Bottom - w.Top + 1};
    if (w.Left != 0 || w.Top != 0) {
        const SMALL_RECT at_origin{0, 0, static_cast<SHORT>(now.cols - 1), static_cast<SHORT>(now.rows - 1)};
        ::SetConsoleWindowInfo(out_, TRUE, &at_origin);
    }
    if (info.dwSize.X != now.cols || info.dwSize.Y != now.rows)
        ::SetConsoleScreenBufferSize(out_, COORD{static_cast<SHORT>(now.cols), static_cast<SHORT>(now.rows)});
    if (now != size_) {
        size_ = now;
        front_.clear();
        lost_ = true;
    }
}

// Once for each size a mode needs: the buffer and the window grown to it,
// as far as the screen allows. A console that cannot (Windows Terminal's
// window is the terminal's) keeps its size, and the notice says what is needed.
void windows_host::ask_size(size need) {
    if (need == asked_) return;
    asked_ = need;
    const COORD largest = ::GetLargestConsoleWindowSize(out_);
    const size want{std::min<int>(std::max(size_.cols, need.cols), std::max<int>(largest.X, size_.cols)),
                    std::min<int>(std::max(size_.rows, need.rows), std::max<int>(largest.Y, size_.rows))};
    ::SetConsoleScreenBufferSize(out_, COORD{static_cast<SHORT>(want.cols), static_cast<SHORT>(want.rows)});
    const SMALL_RECT window{0, 0, static_cast<SHORT>(want.cols - 1), static_cast<SHORT>(want.rows - 1)};
    ::SetConsoleWindowInfo(out_, TRUE, &window);
    take_size();
}

bool windows_host::picture_hidden() {
    const int cols = screen_.cols * terminal_columns_per_cell(screen_.cols);
    return framed_ && (size_.cols < cols || size_.rows < screen_.rows);
}

void windows_host::present(const frame& f) {
    ::AcquireSRWLockExclusive(&lock_);
    try {
        if (!given_back_) {
            columns_per_cell_ = terminal_columns_per_cell(f.cols);
            screen_ = {f.cols, f.rows};
            framed_ = true;
            const size need{f.cols * columns_per_cell_, f.rows};
            if (size_.cols < need.cols || size_.rows < need.rows) ask_size(need);
            if (f.redraw_all) front_.clear();
            if (size_.cols < need.cols || size_.rows < need.rows) notice(f);
            else picture(f);
            ring(f.bells);
        }
    } catch (...) {
        ::ReleaseSRWLockExclusive(&lock_);
        throw;
    }
    ::ReleaseSRWLockExclusive(&lock_);
}

// The window's cells for the frame (the 40-column mode's cells two columns
// wide, a letter and a blank, as a terminal without double-width lines shows
// them), and one write of the rectangle that holds every change.
void windows_host::picture(const frame& f) {
    const int w = columns_per_cell_;
    std::vector<CHAR_INFO> back(static_cast<std::size_t>(size_.cols * size_.rows), blank());
    last_width_ = f.cols * w;
    last_rows_ = f.rows;
    last_.assign(static_cast<std::size_t>(last_width_ * last_rows_), blank());
    for (int y = 1; y <= f.rows; ++y)
        for (int x = 1; x <= f.cols; ++x) {
            CHAR_INFO c = shown(f.shown(x, y));
            const auto at = static_cast<std::size_t>((y - 1) * size_.cols + (x - 1) * w);
            const auto kept = static_cast<std::size_t>((y - 1) * last_width_ + (x - 1) * w);
            back[at] = last_[kept] = c;
            if (w == 2) {
                c.Char.UnicodeChar = L' ';
                back[at + 1] = last_[kept + 1] = c;
            }
        }
    if (front_.size() != back.size()) {
        write_cells(back, size_.cols,
                    {0, 0, static_cast<SHORT>(size_.cols - 1), static_cast<SHORT>(size_.rows - 1)});
    } else {
        SMALL_RECT area{static_cast<SHORT>(size_.cols), static_cast<SHORT>(size_.rows), -1, -1};
        for (int y = 0; y < size_.rows; ++y)
            for (int x = 0; x < size_.cols; ++x) {
                const auto i = static_cast<std::size_t>(y * size_.cols + x);
                if (same(front_[i], back[i])) continue;
                area.Left = std::min<SHORT>(area.Left, static_cast<SHORT>(x));
                area.Right = std::max<SHORT>(area.Right, static_cast<SHORT>(x));
                area.Top = std::min<SHORT>(area.Top, static_cast<SHORT>(y));
                area.Bottom = std::max<SHORT>(area.Bottom, static_cast<SHORT>(y));
            }
        if (area.Right >= 0) write_cells(back, size_.cols, area);
    }
    front_ = std::move(back);
    noticed_ = {};
    show_cursor(f);
}

// The notice in place of the picture, once while the window stays too small.
void windows_host::notice(const frame& f) {
    last_.clear();
    const size need{f.cols * columns_per_cell_, f.rows};
    if ((!front_.empty() && noticed_ == need) || size_.cols < 1 || size_.rows < 1) return;
    noticed_ = need;
    std::vector<CHAR_INFO> back(static_cast<std::size_t>(size_.cols * size_.rows), blank());
    const std::wstring text = notice_text(words_, f.cols * columns_per_cell_, f.rows, size_.cols);
    const int row = (size_.rows + 1) / 2 - 1;
    const int col = (size_.cols - static_cast<int>(text.size())) / 2;
    for (std::size_t i = 0; i < text.size(); ++i)
        back[static_cast<std::size_t>(row * size_.cols + col) + i].Char.UnicodeChar = text[i];
    write_cells(back, size_.cols,
                {0, 0, static_cast<SHORT>(size_.cols - 1), static_cast<SHORT>(size_.rows - 1)});
    front_ = std::move(back);
    CONSOLE_CURSOR_INFO hidden{cursor_percent, FALSE};
    ::SetConsoleCursorInfo(out_, &hidden);
    cursor_shown_ = 0;
}

void windows_host::write_cells(const std::vector<CHAR_INFO>& cells, int width, SMALL_RECT area) {
    const COORD dims{static_cast<SHORT>(width),
                     static_cast<SHORT>(cells.size() / static_cast<std::size_t>(width))};
    if (::WriteConsoleOutputW(out_, cells.data(), dims, COORD{area.Left, area.Top}, &area) == 0)
        fail("WriteConsoleOutputW");
}

void windows_host::show_cursor(const frame& f) {
    if (cursor_shown_ != static_cast<int>(f.cursor_visible)) {
        const CONSOLE_CURSOR_INFO c{cursor_percent, f.cursor_visible ? TRUE : FALSE};
        ::SetConsoleCursorInfo(out_, &c);
        cursor_shown_ = f.cursor_visible;
    }
    const COORD at{static_cast<SHORT>((f.cursor_x - 1) * columns_per_cell_),
                   static_cast<SHORT>(f.cursor_y - 1)};
    if (f.cursor_visible && (at.X != cursor_at_.X || at.Y != cursor_at_.Y)) {
        ::SetConsoleCursorPosition(out_, at);
        cursor_at_ = at;
    }
}

void windows_host::ring(std::uint64_t bells) {
    const std::wstring b(static_cast<std::size_t>(std::min(bells, max_bells)), L'\a');
    DWORD written = 0;
    if (!b.empty()) ::WriteConsoleW(out_, b.data(), static_cast<DWORD>(b.size()), &written, nullptr);
}

bool windows_host::picture_lost() {
    ::AcquireSRWLockExclusive(&lock_);
    const bool lost = std::exchange(lost_, false);
    ::ReleaseSRWLockExclusive(&lock_);
    return lost;
}

// The records waiting, as events; a change of size is taken at once.
// Whether the window's size changed.
bool windows_host::take_records() {
    INPUT_RECORD records[records_at_once];
    DWORD got = 0;
    if (::ReadConsoleInputW(in_, records, records_at_once, &got) == 0) return false;
    bool resized = false;
    for (DWORD i = 0; i < got; ++i) {
        const INPUT_RECORD& r = records[i];
        if (r.EventType == KEY_EVENT) {
            const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
            windows::key_events({k.bKeyDown != 0, k.wRepeatCount, k.wVirtualKeyCode, k.wVirtualScanCode,
                                 static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState},
                                pending_);
        } else if (r.EventType == MOUSE_EVENT && mouse_on_) {
            const MOUSE_EVENT_RECORD& m = r.Event.MouseEvent;
            mouse_.events({m.dwMousePosition.X, m.dwMousePosition.Y, m.dwButtonState, m.dwEventFlags},
                          screen_, pending_);
        } else if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            resized = true;
        }
    }
    if (resized) {
        ::AcquireSRWLockExclusive(&lock_);
        if (!given_back_) take_size();
        ::ReleaseSRWLockExclusive(&lock_);
    }
    return resized;
}

// Waits on the input handle, which is signalled while records wait; a
// record that gives nothing (a release, a focus change) waits on. A resize
// ends the wait, so that the session draws the picture again.
input_got windows_host::read(input_room room, std::int64_t timeout_us, read_reason) {
    const std::int64_t deadline = now_us() + timeout_us;
    while (pending_.empty()) {
        const std::int64_t left = std::max<std::int64_t>(deadline - now_us(), 0);
        const DWORD ms = timeout_us < 0 ? INFINITE : static_cast<DWORD>((left + 999) / 1000);
        if (::WaitForSingleObject(in_, ms) != WAIT_OBJECT_0) return {};
        if (take_records()) break;
        if (timeout_us >= 0 && now_us() >= deadline) break;
    }
    const std::size_t n = std::min(room.events.size(), pending_.size());
    std::copy_n(pending_.begin(), n, room.events.begin());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    return {.events = n};
}

std::int64_t windows_host::now_us() {
    LARGE_INTEGER t{};
    ::QueryPerformanceCounter(&t);
    return t.QuadPart / frequency_.QuadPart * 1'000'000 +
           t.QuadPart % frequency_.QuadPart * 1'000'000 / frequency_.QuadPart;
}

std::int64_t windows_host::wall_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Mouse records are turned on where the console gives them.
bool windows_host::mouse_present() {
    mouse_on_ = ::GetSystemMetrics(SM_MOUSEPRESENT) != 0 && !wine_on_a_terminal();
    if (mouse_on_)
        ::SetConsoleMode(in_, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT |
                                  ENABLE_EXTENDED_FLAGS);
    return mouse_on_;
}

} // namespace console

// SPDX-License-Identifier: GPL-2.0-or-later
// The host in the Windows console: the picture written cell by cell into a
// screen buffer of its own (the user's buffer, its scroll-back and its
// window untouched meanwhile), the PC's sixteen colours in the console's
// colour table, keys and the mouse from the console's input records (as
// ready-made events: the console needs no decoder), waits on the input handle, and the console given back on
// every way out, the last picture copied below the user's prompt.
#pragma once

#include <cstdint>
#include <vector>

#include "console/windows/api.hpp"

#include "console/host.hpp"
#include "console/vt/description.hpp"
#include "console/windows/input.hpp"

namespace console {

class windows_host final : public display, public clock, public input_source {
public:
    // Takes the console of standard input and output; throws
    // std::system_error where it cannot. `notice` is the too-small notice in
    // the user's language.
    explicit windows_host(notice_words notice);
    ~windows_host() override;
    windows_host(const windows_host&) = delete;
    windows_host& operator=(const windows_host&) = delete;

    // --- display ---
    void present(const frame& f) override;
    bool picture_lost() override;
    // The notice stands in the picture's place while the window is smaller
    // than the frame last shown needs: keys and clicks then act on nothing.
    bool picture_hidden() override;
    // --- clock ---
    std::int64_t now_us() override;
    std::int64_t wall_seconds() override;
    // --- input: the console is asked nothing, its calls say it all ---
    input_got read(input_room room, std::int64_t timeout_us, read_reason why) override;
    bool mouse_present() override;
    void let_go() override { mouse_.let_go(); }

    // The user's screen buffer active again with its size, window, colours
    // and cursor, the input modes back, the last picture below the prompt.
    // Once, from any thread (the console's control handler too); later
    // calls, and frames after it, do nothing.
    void give_back();

private:
    struct size {
        int cols = 0;
        int rows = 0;
        friend bool operator==(size, size) = default;
    };
    void take_size();
    void ask_size(size need);
    void picture(const frame& f);
    void notice(const frame& f);
    void write_cells(const std::vector<CHAR_INFO>& cells, int width, SMALL_RECT area);
    void show_cursor(const frame& f);
    void ring(std::uint64_t bells);
    bool take_records();
    void keep_last_picture();

    HANDLE in_;
    HANDLE user_out_;
    HANDLE out_ = INVALID_HANDLE_VALUE; // the buffer the program draws in
    DWORD saved_in_mode_ = 0;
    CONSOLE_SCREEN_BUFFER_INFOEX saved_info_{};
    CONSOLE_CURSOR_INFO saved_cursor_{};
    SRWLOCK lock_ = SRWLOCK_INIT; // the drawing thread and the control handler's
    notice_words words_;
    size size_;                    // the console's window, in cells
    size asked_;                   // the size last asked of the console
    size noticed_;                 // the size the notice on the window says is needed; none: no notice
    std::vector<CHAR_INFO> front_; // what the window shows, size_.cols wide; empty: not known
    std::vector<CHAR_INFO> last_;  // the last picture, last_width_ wide; empty: none (a notice)
    int last_width_ = 0;
    int last_rows_ = 0;
    int cursor_shown_ = -1; // -1: not known
    COORD cursor_at_{-1, -1};
    std::vector<input_event> pending_; // events made from records, not read yet
    windows::mouse_reports mouse_;
    int columns_per_cell_ = 1; // of the frame last shown
    shape screen_{80, 25};     // the cells of the frame last shown
    bool framed_ = false;      // a frame was shown: screen_ is its
    bool mouse_on_ = false;
    bool lost_ = false;
    bool given_back_ = false;
    LARGE_INTEGER frequency_{};
};

} // namespace console

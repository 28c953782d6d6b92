// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of both programs, read as GNU programs read theirs: none
// to play, --help or --version (or an unambiguous abbreviation, -h for
// --help) to ask; a program that keeps a drawing (cizim) also takes
// --open=FILE and --save=FILE (or the file as the next argument). An
// unknown option, a file missing after its option, or any operand is a
// mistake, named in the answer.
#pragma once

#include <span>
#include <string_view>

namespace console {

enum class request : unsigned char { run, help, version, unknown_option, missing_file, extra_operand };

struct reading {
    request what = request::run;
    std::string_view argument; // the option or operand a mistake names
    std::string_view open;     // --open's file, empty when not given
    std::string_view save;     // --save's file, empty when not given
};

// What the arguments after the program's name ask for. Options come first
// in the order given (the first --help, --version or mistaken option
// decides), wherever the operands stand; "--" ends the options. The file
// options are known only where `takes_files`; given twice, the last counts.
reading read_arguments(std::span<const char* const> args, bool takes_files = false);

// Marks a text for the catalogue without looking it up: the lookup comes
// where the text is used.
constexpr const char* N_(const char* english) { return english; }

// Where a program keeps its drawing on the screen, in console positions:
// the cells that --open puts back and --save keeps beside the picture.
struct canvas_area {
    int left = 1;
    int top = 1;
    int width = 0;
    int height = 0;
};

// What a program says of itself in --help, below the usage line and around
// the option list: texts in English, looked up in the catalogue when shown.
struct about {
    const char* summary; // what the program is
    const char* details; // its keys or mouse targets, and the terminal it needs
    // A program with a canvas takes --open and --save; their lines in --help.
    const canvas_area* canvas = nullptr;
    const char* file_options = nullptr;
};

} // namespace console

// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of both programs, read as GNU programs read theirs: none
// to play, --help or --version (or an unambiguous abbreviation, -h for
// --help) to ask; an unknown option or any operand is a mistake, named in
// the answer.
#pragma once

#include <span>
#include <string_view>

namespace console {

enum class request : unsigned char { run, help, version, unknown_option, extra_operand };

struct reading {
    request what = request::run;
    std::string_view argument; // the option or operand a mistake names
};

// What the arguments after the program's name ask for. Options come first
// in the order given (the first --help, --version or unknown option
// decides), wherever the operands stand; "--" ends the options.
reading read_arguments(std::span<const char* const> args);

// Marks a text for the catalogue without looking it up: the lookup comes
// where the text is used.
constexpr const char* N_(const char* english) { return english; }

// What a program says of itself in --help, below the usage line and around
// the option list: texts in English, looked up in the catalogue when shown.
struct about {
    const char* summary; // what the program is
    const char* details; // its keys or mouse targets, and the terminal it needs
};

} // namespace console

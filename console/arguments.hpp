// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of both programs: none to play, --help or --version to
// ask, anything else a mistake answered with the usage line.
#pragma once

#include <span>
#include <string_view>

namespace console {

enum class request : unsigned char { run, help, version, usage };

// What the arguments after the program's name ask for.
request read_arguments(std::span<const char* const> args);

// What a program says of itself for --help.
struct about {
    std::string_view what;     // what the program is, in one sentence
    std::string_view controls; // its keys or mouse targets
    std::string_view terminal; // the terminal it needs
};

} // namespace console

// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/arguments.hpp"

namespace console {

namespace {

// A long option as given, or the start of one ("--he" for "--help").
bool abbreviates(std::string_view given, std::string_view option) {
    // The size must exceed 2 because a bare "--" is a prefix of every long option; "--o" is the
    // shortest form that matches "--open".
    return given.size() > 2 && given.size() <= option.size() && option.starts_with(given);
}

enum class file_option : unsigned char { none, open, save };

// "--save", "--sa" or "--save=FILE": which file option, and whether the
// file came with it after '='.
struct named_file {
    file_option which = file_option::none;
    bool inline_file = false;
    std::string_view file;
};

named_file file_option_of(std::string_view a) {
    // Without '=' the position is npos, so substr takes the whole argument as the name.
    const std::size_t eq = a.find('=');
    const std::string_view name = a.substr(0, eq);
    named_file f;
    if (abbreviates(name, "--open")) f.which = file_option::open;
    else if (abbreviates(name, "--save")) f.which = file_option::save;
    if (eq != std::string_view::npos) {
        f.inline_file = true;
        f.file = a.substr(eq + 1);
    }
    return f;
}

request option(std::string_view a) {
    if (a == "-h" || abbreviates(a, "--help")) return request::help;
    if (abbreviates(a, "--version")) return request::version;
    return request::unknown_option;
}

reading mistake(request what, std::string_view argument) {
    reading r;
    r.what = what;
    r.argument = argument;
    return r;
}

} // namespace

reading read_arguments(std::span<const char* const> args, bool takes_files) {
    reading r;
    std::string_view operand;
    bool options = true;
    bool any_operand = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        const named_file f = takes_files ? file_option_of(a) : named_file{};
        if (options && a == "--") {
            options = false;
        } else if (options && f.which != file_option::none) {
            // The next argument is taken whatever it looks like: "--save --help" saves to a file
            // called "--help".
            const bool next = !f.inline_file && i + 1 < args.size();
            const std::string_view file = f.inline_file ? f.file : next ? std::string_view(args[i + 1]) : "";
            // An empty name counts as missing, so "--save=" and a final "--save" both end here;
            // the cut at '=' names the option as typed, "--sa" for "--sa=".
            if (file.empty()) return mistake(request::missing_file, a.substr(0, a.find('=')));
            i += next ? 1 : 0;
            (f.which == file_option::open ? r.open : r.save) = file;
        } else if (options && a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short for this branch and counts as an operand.
            return mistake(option(a), a);
        } else if (!any_operand) {
            // Only the first operand is kept, and reading goes on, so "x --help" still answers
            // help.
            operand = a;
            any_operand = true;
        }
    }
    // Reported only once no option has decided; the files read so far are dropped with r.
    if (any_operand) return mistake(request::extra_operand, operand);
    return r;
}

} // namespace console

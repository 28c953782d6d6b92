// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/arguments.hpp"

namespace console {

namespace {

// A long option as given, or the start of one ("--he" for "--help").
bool abbreviates(std::string_view given, std::string_view option) {
    // One letter past the dashes is enough, since the two long options differ there: "--v" matches
    // "--version".
    return given.size() > 2 && given.size() <= option.size() && option.starts_with(given);
}

request option(std::string_view a) {
    if (a == "-h" || abbreviates(a, "--help")) return request::help;
    if (abbreviates(a, "--version")) return request::version;
    return request::unknown_option;
}

} // namespace

reading read_arguments(std::span<const char* const> args) {
    std::string_view operand;
    bool options = true;
    bool any_operand = false;
    for (const char* arg : args) {
        const std::string_view a = arg;
        // Only the first "--" is swallowed; in "-- --" the second is an operand.
        if (options && a == "--") {
            options = false;
        } else if (options && a.size() > 1 && a[0] == '-') {
            return {option(a), a};
        } else if (!any_operand) {
            operand = a;
            any_operand = true;
        }
    }
    // Held back until the scan ends, so "x --help" still gives help.
    if (any_operand) return {request::extra_operand, operand};
    return {};
}

} // namespace console

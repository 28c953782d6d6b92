// SPDX-License-Identifier: GPL-2.0-or-later
#include "arguments.hpp"

namespace console {

request read_arguments(std::span<const char* const> args) {
    if (args.empty()) return request::run;
    if (args.size() > 1) return request::usage;
    const std::string_view a = args[0];
    if (a == "--help" || a == "-h") return request::help;
    if (a == "--version") return request::version;
    return request::usage;
}

} // namespace console

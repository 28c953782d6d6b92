// SPDX-License-Identifier: GPL-2.0-or-later
// Must not compile: only %c, %d and %% are formats.
#include "console/console.hpp"
using namespace cp857::literals;
void f() { console::printf("%s"_cp, 1); }

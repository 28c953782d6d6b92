// SPDX-License-Identifier: GPL-2.0-or-later
// Must not compile: the format asks for a value that is not given.
#include "console/console.hpp"
using namespace cp857::literals;
void f() { console::cprintf("PARA :%d"_cp); }

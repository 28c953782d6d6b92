// SPDX-License-Identifier: GPL-2.0-or-later
// Must compile: the control case for the texts and formats that must not.
#include "console/console.hpp"
using namespace cp857::literals;
void f() { console::cprintf("PARA :%d %c Çıkış %%"_cp, 1, 2); }

// SPDX-License-Identifier: GPL-2.0-or-later
// Must not compile: a face in a text would silently become a control code.
#include "console/cp857.hpp"
using namespace cp857::literals;
auto t = "☺"_cp;

// SPDX-License-Identifier: GPL-2.0-or-later
// Must not compile: code page 857 has no euro-less Greek letters.
#include "console/cp857.hpp"
using namespace cp857::literals;
auto t = "λ"_cp;

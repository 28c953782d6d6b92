// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows API as the console's files take it: without the parts of
// windows.h they never call, and without its min and max macros.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

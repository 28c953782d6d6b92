// Placeholder. Replaced by the terminal host.
#include <cstdio>

#include "entry.hpp"

namespace console {
int run_on_terminal(void (*)()) {
    std::fputs("terminal host not built yet\n", stderr);
    return 2;
}
} // namespace console

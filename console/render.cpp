// Placeholder: redraws every cell. Replaced by the diffing renderer.
#include "render.hpp"

namespace console {
void renderer::render(const frame& f, term_size, std::string& out) {
    out += "\x1b[H";
    for (const cell c : f.cells) out += static_cast<char>(c.ch < 32 || c.ch > 126 ? '?' : c.ch);
}
void renderer::invalidate() {}
void renderer::restore(std::string& out) const { out += "\x1b[0m\x1b[?25h\r\n"; }
} // namespace console

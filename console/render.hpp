// Frames of the screen model to terminal bytes: only what changed since the
// last frame, with few cursor moves and colour changes, appended to one
// buffer that the terminal host writes at once.
#pragma once

#include <cstdint>
#include <string>

#include "host.hpp"

namespace console {

enum class colour_depth : std::uint8_t { ansi16, palette256, truecolor };

struct term_size {
    int cols = 80;
    int rows = 25;
};

class renderer {
public:
    explicit renderer(colour_depth depth) : depth_(depth) {}
    colour_depth depth() const { return depth_; }

    // Appends the bytes that bring the terminal from the previous frame to
    // `f` on a terminal of `size`.
    void render(const frame& f, term_size size, std::string& out);
    // The terminal's picture is unknown (start, resize, after a stop): the
    // next render clears it and draws every cell.
    void invalidate();
    // Appends the bytes that give the terminal back: colours reset, cursor
    // shown, the cursor on the line below the picture.
    void restore(std::string& out) const;

private:
    colour_depth depth_;
    // Filled in by the renderer's implementation.
};

} // namespace console

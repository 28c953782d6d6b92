// Both drawers start from a terminal that shows nothing they know of, see
// the set-up frames (uncounted), then the counted ones, one refresh each.
#include "wire.hpp"

#include "curses_peer.hpp"

namespace bench {

namespace {

constexpr std::uint8_t mouse_cursor_mask = 0x77;

console::frame frame_of(const kept_frame& k) {
    console::frame f;
    f.cols = k.cols;
    f.rows = k.rows;
    f.cells = k.cells;
    f.cursor_visible = k.cursor_visible;
    f.mouse_visible = k.mouse_visible;
    f.mouse_x = k.mouse_x;
    f.mouse_y = k.mouse_y;
    return f;
}

picture picture_of(const kept_frame& k) {
    picture p{k.cols, k.rows, k.cells};
    if (k.mouse_visible) p.cells[static_cast<std::size_t>((k.mouse_y - 1) * k.cols + (k.mouse_x - 1))].attr ^= mouse_cursor_mask;
    return p;
}

} // namespace

std::size_t ours(const scenario& s, console::colour_depth depth, std::string* last) {
    console::renderer r(depth);
    std::string out;
    for (const kept_frame& k : s.setup) r.render(frame_of(k), s.size, out);
    std::size_t total = 0;
    for (const kept_frame& k : s.counted) {
        out.clear();
        r.render(frame_of(k), s.size, out);
        total += out.size();
    }
    if (last != nullptr) *last = out;
    return total;
}

std::size_t curses(const scenario& s, std::string* all) {
    curses_peer peer(s.size.cols, s.size.rows);
    for (const kept_frame& k : s.setup) peer.draw(picture_of(k));
    std::size_t total = 0;
    for (const kept_frame& k : s.counted) total += peer.draw(picture_of(k));
    if (all != nullptr) *all = peer.written();
    return total;
}

std::vector<wire_row> measure_wire(const std::vector<scenario>& scenarios) {
    std::vector<wire_row> rows;
    for (const scenario& s : scenarios)
        rows.push_back({s.name, s.counted.size(), ours(s, console::colour_depth::palette256),
                        ours(s, console::colour_depth::truecolor), curses(s)});
    return rows;
}

} // namespace bench

// SPDX-License-Identifier: GPL-2.0-or-later
// Each scenario is cut out of the recorded frames by running the same script
// twice, once without its last step: the frames the shorter run did not
// show are those of that step.
#include "scenarios.hpp"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace reelmatik {
void main();
}
namespace cizim {
void main();
}

namespace bench {

namespace {

using console::headless_host;
namespace term = console::term;

constexpr console::shape game_size{80, 25};
constexpr console::shape drawing_size{80, 50};
// The opening sequence ends at 6,719 ms of virtual time; keys come after it.
constexpr std::int64_t after_opening_ms = 7'000;

struct key_step {
    std::int64_t ms;
    std::string_view bytes;
};

std::vector<kept_frame> run_game(const std::vector<key_step>& keys) {
    headless_host::options o;
    o.keep_frames = true;
    o.size = game_size;
    headless_host h(o);
    for (const key_step& k : keys) h.input_at(k.ms, std::string(k.bytes));
    console::run(h, reelmatik::main);
    return h.kept_frames();
}

// The frames that the last key of `keys` brings, and the frame before them.
std::pair<kept_frame, std::vector<kept_frame>> game_step(std::vector<key_step> keys) {
    std::vector<kept_frame> all = run_game(keys);
    keys.pop_back();
    const std::size_t before = run_game(keys).size();
    if (before == 0 || before >= all.size()) throw std::runtime_error("a game scenario showed no frames");
    kept_frame base = all[before - 1];
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(before));
    return {std::move(base), std::move(all)};
}

std::vector<key_step> downs(int n) {
    std::vector<key_step> keys;
    keys.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i < n; ++i) keys.push_back({after_opening_ms + 10 * i, term::down});
    return keys;
}

std::vector<key_step> then_enter(std::vector<key_step> keys) {
    keys.push_back({keys.back().ms + 100, term::enter});
    return keys;
}

kept_frame play_screen() {
    const std::vector<kept_frame> all = run_game({});
    if (all.empty() || all.back().cols != 80) throw std::runtime_error("the game showed no play screen");
    return all.back();
}

scenario spin() {
    auto [base, frames] = game_step(then_enter(downs(1)));
    return {"one whole spin", game_size, {std::move(base)}, std::move(frames)};
}

// From the first frame of the credits screen: the frame before it is the
// one-second notice in the menu panel.
scenario credits() {
    auto [base, frames] = game_step(then_enter(downs(4)));
    kept_frame notice = frames.front();
    frames.erase(frames.begin());
    return {"credits screen", game_size, {std::move(notice)}, std::move(frames)};
}

scenario one_cell(const kept_frame& play) {
    kept_frame changed = play;
    changed.cells[(7 - 1) * 80 + (18 - 1)].ch = 3; // a heart in the first reel window
    return {"one changed cell", game_size, {play}, {std::move(changed)}};
}

std::vector<kept_frame> run_drawing(headless_host& h) {
    console::run(h, cizim::main);
    return h.kept_frames();
}

headless_host drawing_host() {
    headless_host::options o;
    o.keep_frames = true;
    o.size = drawing_size;
    return headless_host(o);
}

// A hand's path over the canvas: one cell at a time, right along a wave,
// up or down where the wave leaves the row.
std::vector<std::pair<int, int>> stroke_path(int cells) {
    std::vector<std::pair<int, int>> path;
    int x = 16, y = 28;
    while (static_cast<int>(path.size()) < cells) {
        path.emplace_back(x, y);
        const int want = 28 + static_cast<int>(std::lround(10 * std::sin(x / 6.0)));
        if (want != y) y += want > y ? 1 : -1;
        else ++x;
    }
    return path;
}

scenario stroke(int cells = 100) {
    headless_host h = drawing_host();
    const auto path = stroke_path(cells);
    std::uint64_t pass = 0;
    for (const auto& [col, row] : path) {
        ++pass;
        h.input_after_call(3, pass, pass == 1 ? term::sgr_press(0, col, row) : term::sgr_move(col, row, 0));
    }
    h.input_after_call(3, pass + 1, term::sgr_release(0, path.back().first, path.back().second));
    // The last frame before the stroke is the drawing screen that the first
    // pass shows; every pass after it shows one stamp.
    std::vector<kept_frame> all = run_drawing(h);
    if (all.size() < path.size() + 1) throw std::runtime_error("the stroke did not show one frame per stamp");
    all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(path.size() + 1));
    kept_frame start = all.front();
    all.erase(all.begin());
    return {"stroke of " + std::to_string(cells) + " small stamps",
            drawing_size,
            {std::move(start)},
            std::move(all)};
}

scenario drawing_start() {
    headless_host h = drawing_host();
    std::vector<kept_frame> all = run_drawing(h);
    if (all.empty()) throw std::runtime_error("the drawing program showed nothing");
    return {"drawing screen at start-up", drawing_size, {}, {all.back()}};
}

} // namespace

std::vector<scenario> record_scenarios() {
    const kept_frame play = play_screen();
    std::vector<scenario> out;
    out.push_back({"play screen, first frame", game_size, {}, {play}});
    out.push_back(spin());
    out.push_back(drawing_start());
    out.push_back(stroke());
    out.push_back(credits());
    out.push_back(one_cell(play));
    return out;
}

// The play screen drawn again after the help page: its any key ends the page.
scenario play_after_help() {
    std::vector<key_step> keys = then_enter(downs(3));
    keys.push_back({keys.back().ms + 3'000, "x"});
    auto [base, frames] = game_step(keys);
    return {"play screen again after help", game_size, {std::move(base)}, std::move(frames)};
}

scenario menu_highlight() {
    auto [base, frames] = game_step(downs(1));
    return {"menu highlight", game_size, {std::move(base)}, std::move(frames)};
}

std::vector<scenario> record_floor_scenarios() {
    std::vector<scenario> out;
    out.push_back({"first play frame", game_size, {}, {play_screen()}});
    out.push_back(play_after_help());
    out.push_back(drawing_start());
    out.push_back(stroke(30));
    out.push_back(spin());
    out.push_back(credits());
    out.push_back(menu_highlight());
    return out;
}

std::string recorded_spin_symbols() {
    const auto [base, frames] = game_step(then_enter(downs(1)));
    const kept_frame& last = frames.back();
    std::string s;
    for (int x : {18, 25, 32}) {
        if (!s.empty()) s += ',';
        s += std::to_string(last.cells[(7 - 1) * 80 + (x - 1)].ch);
    }
    return s;
}

} // namespace bench

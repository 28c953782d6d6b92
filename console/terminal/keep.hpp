// SPDX-License-Identifier: GPL-2.0-or-later
// A drawing kept in a PNG file (cizim --save, --open): the whole 640x400
// screen as the VGA draws it, and beside the pixels the canvas's own cells
// in a private ancillary chunk, so that a file is known as one of ours by
// that chunk and never by guessing from its pixels. A departure from the
// PC program, which read and wrote no file. PNG through Debian's libpng.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/arguments.hpp"
#include "console/screen.hpp"

namespace console::keep {

// The chunk's type: ancillary, private, reserved bit clear, unsafe to copy
// (its cells say what the pixels show: an editor that changes them must
// drop it).
inline constexpr std::array<std::uint8_t, 4> chunk_type = {'c', 'i', 'Z', 'M'};
// Its data: a version byte (1), the canvas's width and height in cells,
// then each cell's CP857 byte and attribute, row by row.
inline constexpr std::uint8_t chunk_version = 1;
// A picture file larger than this is no picture of ours (ours are tens of
// kilobytes): it is not read.
inline constexpr std::size_t largest_file = 4U << 20U;

std::vector<std::uint8_t> chunk_of(const screen& s, canvas_area a);
// The canvas's cells from a chunk's data, when they are what a canvas
// holds (full blocks of a colour); none otherwise.
std::optional<std::vector<cell>> cells_of(std::span<const std::uint8_t> chunk, canvas_area a);

// The whole screen as a PNG, with the canvas's chunk.
std::vector<std::uint8_t> encode(const screen& s, canvas_area a);
// The canvas's cells from a PNG file's bytes: none unless it is a whole
// 640x400 PNG that carries a good chunk.
std::optional<std::vector<cell>> decode(std::span<const std::uint8_t> png, canvas_area a);

// A file named on the command line, opened: its canvas, or why not.
struct opened {
    std::optional<std::vector<cell>> cells;
    int error = 0; // errno when the file could not be read
};
opened open_picture(const std::string& path, canvas_area a);

// Where a save goes: the file (its link followed) and the mode the new one
// gets. Checked when the program starts, by making a temporary file in its
// folder; errno when it cannot be written there.
struct target {
    std::string path;
    unsigned mode = 0644;
};
struct checked {
    target where;
    int error = 0;
};
checked check_target(const std::string& path);

// Writes the screen to a temporary file beside the target and renames it
// over the old one, so a failed save leaves the old picture whole. 0 or errno.
int save(const target& t, const screen& s, canvas_area a);

// The three above, for the process entry of a program that keeps its
// drawing: only that program links them (and libpng, and the fonts).
struct file_keeping {
    opened (*open)(const std::string& path, canvas_area a);
    checked (*check)(const std::string& path);
    int (*save)(const target& t, const screen& s, canvas_area a);
};

} // namespace console::keep

// SPDX-License-Identifier: GPL-2.0-or-later
// A PNG writer small enough to read in one sitting: the picture goes into
// the zlib stream as stored (uncompressed) deflate blocks, so it needs no
// compressor, and the bytes depend on nothing but the pixels. A picture of
// at most 256 colours, all opaque, is written with a palette (one byte a
// pixel), any other as 8-bit RGBA.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace png {

// Pixels as console::pixels::rgba packs them: bytes R, G, B, A in memory
// order (R in the low byte of the value), row by row from the top.
struct image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // width * height
};

std::vector<std::uint8_t> encode(const image& p);

// The checksums PNG and zlib use: the CRC-32 of ISO 3309 over a chunk's type
// and data, and Adler-32 over the uncompressed stream.
std::uint32_t crc32(std::span<const std::uint8_t> data);
std::uint32_t adler32(std::span<const std::uint8_t> data);

} // namespace png

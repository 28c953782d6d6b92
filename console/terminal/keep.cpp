// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/terminal/keep.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/entry.hpp"
#include "console/host.hpp"
#include "console/pixels/pixels.hpp"

namespace console::keep {

namespace {

// Turns a screen into the bytes of a PNG with the canvas's cells in a chunk, gets the cells back
// out of such bytes, and does the file work around both. A save runs from chunk_of through encode
// and write_png to a temporary file and a rename; an open runs from open_picture through decode,
// read_png and take_chunk to cells_of. check_target settles the path and mode that save expects in
// its target. State passes through arguments and libpng's callback pointers, and
// run_drawing_on_terminal hands the three entry points over as a table.
constexpr std::uint8_t full_block = 219;
// Version, width and height take a byte each, so the cells start at offset 3; a canvas of 2 by 1
// makes a chunk of 3 + 2 * 2 = 7 bytes.
constexpr std::size_t header_size = 3;

// Width and height stop at 255 because the chunk stores each in one byte. Columns and rows count
// from 1, so left 2 with width 10 ends at column 11.
bool fits(canvas_area a) {
    return a.width > 0 && a.height > 0 && a.width <= 255 && a.height <= 255 && a.left >= 1 && a.top >= 1 &&
           a.left + a.width - 1 <= screen::max_cols && a.top + a.height - 1 <= screen::max_rows;
}

std::size_t cell_count(canvas_area a) {
    return static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height);
}

// --- libpng ------------------------------------------------------------------
// libpng reports an error by a long jump back into the function that set
// it up: those functions own nothing with a destructor, only libpng's own
// structures, which they free on both ways out.

[[noreturn]] void failed(png_structp p, png_const_charp) { png_longjmp(p, 1); }
// Replaces libpng's default warning handler, which prints to stderr and could write over the
// picture on the terminal.
void unheard(png_structp, png_const_charp) {}

// The io pointer is the vector given to png_set_write_fn, so the file grows in memory and no
// descriptor is involved.
void append(png_structp p, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
    out->insert(out->end(), data, data + n);
}
void no_flush(png_structp) {}

bool write_png(std::vector<std::uint8_t>& out, png_bytepp rows, std::span<const std::uint8_t> chunk) {
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failed, unheard);
    if (p == nullptr) return false;
    png_infop info = png_create_info_struct(p);
    png_unknown_chunk c{};
    std::memcpy(c.name, chunk_type.data(), chunk_type.size());
    c.data = const_cast<png_bytep>(chunk.data()); // libpng copies it
    c.size = chunk.size();
    // Puts the chunk right after the header, ahead of the image data.
    c.location = PNG_HAVE_IHDR;
    // A libpng error in any call below lands here with setjmp returning 1. By then `out` may hold
    // part of a file, which encode clears.
    if (info == nullptr || setjmp(png_jmpbuf(p)) != 0) {
        png_destroy_write_struct(&p, &info);
        return false;
    }
    png_set_write_fn(p, &out, append, no_flush);
    png_set_IHDR(p, info, picture_width, picture_height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // An unsafe-to-copy chunk is written only when asked for by name.
    png_set_keep_unknown_chunks(p, PNG_HANDLE_CHUNK_ALWAYS, c.name, 1);
    png_set_unknown_chunks(p, info, &c, 1);
    // Only the row pointers are handed over; the pixels stay the caller's and must live until
    // png_write_png returns.
    png_set_rows(p, info, rows);
    png_write_png(p, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&p, &info);
    return true;
}

struct source {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

void take_bytes(png_structp p, png_bytep data, png_size_t n) {
    auto* s = static_cast<source*>(png_get_io_ptr(p));
    // `at` is never past the end, so the subtraction cannot wrap. png_error does not return: it
    // jumps out through failed, and the copy below runs only when n bytes are left.
    if (s->bytes.size() - s->at < n) png_error(p, "truncated");
    std::memcpy(data, s->bytes.data() + s->at, n);
    s->at += n;
}

// The vector belongs to decode, so a long jump out of read_png skips no destructor.
struct found {
    std::vector<std::uint8_t>* chunk;
    int count = 0;
};

// Our chunk is taken; any other unknown chunk is left to libpng (an
// unknown critical one is an error, an ancillary one is dropped).
int take_chunk(png_structp p, png_unknown_chunkp c) {
    auto* f = static_cast<found*>(png_get_user_chunk_ptr(p));
    if (std::memcmp(c->name, chunk_type.data(), chunk_type.size()) != 0) return 0;
    // A second chunk overwrites the first one's data, but the count of 2 makes decode refuse the
    // file.
    ++f->count;
    f->chunk->assign(c->data, c->data + c->size);
    return 1;
}

// Reads the whole file, every row and the chunks after them to the end,
// so that a file cut short anywhere is refused.
bool read_png(source& s, found& f, std::vector<std::uint8_t>& row) {
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failed, unheard);
    if (p == nullptr) return false;
    png_infop info = png_create_info_struct(p);
    if (info == nullptr || setjmp(png_jmpbuf(p)) != 0) {
        png_destroy_read_struct(&p, &info, nullptr);
        return false;
    }
    png_set_read_fn(p, &s, take_bytes);
    png_set_read_user_chunk_fn(p, &f, take_chunk);
    // Our chunk reaches take_chunk before its CRC is checked: a damaged
    // ancillary chunk must end the read, not be dropped afterwards.
    png_set_crc_action(p, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
    // A larger picture fails while its header is read, before any row is allocated. A smaller one
    // passes this limit, hence the exact comparison below.
    png_set_user_limits(p, picture_width, picture_height);
    png_set_chunk_malloc_max(p, largest_file);
    png_read_info(p, info);
    const bool size_right =
        png_get_image_width(p, info) == picture_width && png_get_image_height(p, info) == picture_height;
    if (size_right) {
        // 7 passes for an interlaced file, 1 otherwise. Each pass goes over all the rows into the
        // same buffer, as the pixels are read only to check the file.
        const int passes = png_set_interlace_handling(p);
        png_read_update_info(p, info);
        row.resize(png_get_rowbytes(p, info));
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < picture_height; ++y) png_read_row(p, row.data(), nullptr);
        // Chunks behind the image data are read here, and reach take_chunk too.
        png_read_end(p, nullptr);
    }
    png_destroy_read_struct(&p, &info, nullptr);
    return size_right;
}

// --- files ---------------------------------------------------------------------

std::string folder_of(const std::string& path) {
    // "pics/a.png" gives "pics", "/a.png" gives "/", and "a.png" gives ".".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// With no slash, npos + 1 wraps to 0 and the whole path is the name.
std::string base_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A new file beside `path`, hidden, open for writing: its name, or empty
// with errno set.
std::string temporary_beside(const std::string& path, int& fd) {
    // "pics/a.png" becomes "pics/.a.png.XXXXXX". Staying in the same folder keeps the later rename
    // within one file system.
    std::string name = folder_of(path) + "/." + base_of(path) + ".XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    return fd < 0 ? std::string() : name;
}

// A short write goes on with the rest. A write of 0 bytes counts as EIO, or the loop might never
// end.
int write_whole(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t w = ::write(fd, bytes.data(), bytes.size());
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return w < 0 ? errno : EIO;
        bytes = bytes.subspan(static_cast<std::size_t>(w));
    }
    return 0;
}

unsigned new_file_mode() {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666U & ~static_cast<unsigned>(mask);
}

} // namespace

// Empty when the area does not fit, which encode takes as a failure.
std::vector<std::uint8_t> chunk_of(const screen& s, canvas_area a) {
    std::vector<std::uint8_t> out;
    if (!fits(a)) return out;
    out = {chunk_version, static_cast<std::uint8_t>(a.width), static_cast<std::uint8_t>(a.height)};
    for (int y = a.top; y < a.top + a.height; ++y)
        for (int x = a.left; x < a.left + a.width; ++x) {
            const cell c = s.at(x, y);
            out.push_back(c.ch);
            out.push_back(c.attr);
        }
    return out;
}

std::optional<std::vector<cell>> cells_of(std::span<const std::uint8_t> chunk, canvas_area a) {
    // The exact size is checked before any byte is looked at, so the header reads and the pairs
    // below stay within the chunk.
    if (!fits(a) || chunk.size() != header_size + 2 * cell_count(a) || chunk[0] != chunk_version ||
        chunk[1] != a.width || chunk[2] != a.height)
        return std::nullopt;
    std::vector<cell> cells;
    cells.reserve(cell_count(a));
    for (std::size_t i = header_size; i < chunk.size(); i += 2) {
        // The canvas holds full blocks only, painted, never blinking.
        if (chunk[i] != full_block || chunk[i + 1] >= 0x80) return std::nullopt;
        cells.push_back({chunk[i], chunk[i + 1]});
    }
    return cells;
}

std::vector<std::uint8_t> encode(const screen& s, canvas_area a) {
    frame f;
    f.cols = s.cols();
    f.rows = s.rows();
    f.cells = s.cells();
    std::vector<std::uint32_t> rgba(pixels::count);
    pixels::paint(f, {}, rgba);
    std::vector<std::uint8_t> rgb(rgba.size() * 3);
    // The lowest byte of a pixel goes first and the highest is dropped: 0x00C08040 becomes 0x40,
    // 0x80, 0xC0.
    for (std::size_t i = 0; i < rgba.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k) rgb[3 * i + k] = static_cast<std::uint8_t>(rgba[i] >> (8U * k));
    std::vector<png_bytep> rows(picture_height);
    // The rows point into `rgb`, which must not be resized before write_png is done.
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = rgb.data() + y * picture_width * 3;
    const std::vector<std::uint8_t> chunk = chunk_of(s, a);
    std::vector<std::uint8_t> out;
    if (chunk.empty() || !write_png(out, rows.data(), chunk)) out.clear();
    return out;
}

std::optional<std::vector<cell>> decode(std::span<const std::uint8_t> png, canvas_area a) {
    if (png.size() < 8 || png_sig_cmp(png.data(), 0, 8) != 0) return std::nullopt;
    std::vector<std::uint8_t> chunk;
    std::vector<std::uint8_t> row;
    source s{png};
    found f{&chunk};
    if (!read_png(s, f, row) || f.count != 1) return std::nullopt;
    return cells_of(chunk, a);
}

// A file that opens but is no picture of ours, is too large, or is neither a regular file nor a
// folder gives no cells and error 0; errno values are kept for failures of open and fstat and for
// folders.
opened open_picture(const std::string& path, canvas_area a) {
    // Not blocking: a FIFO must not hold the start up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    opened o;
    if (fd < 0) {
        o.error = errno;
        return o;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) o.error = errno;
    else if (S_ISDIR(st.st_mode)) o.error = EISDIR;
    else if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= largest_file) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (r < 0 && errno == EINTR) continue;
            // A read error or an early end leaves fewer bytes, and decode then judges what was
            // read.
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        bytes.resize(got);
        o.cells = decode(bytes, a);
    }
    ::close(fd);
    return o;
}

checked check_target(const std::string& path) {
    checked c;
    c.where = {path, new_file_mode()};
    // A link is followed: the picture goes where it points, and the link stays.
    std::array<char, PATH_MAX> real{};
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
        ::realpath(path.c_str(), real.data()) != nullptr)
        c.where.path = real.data();
    // When nothing is there yet, the mode from the umask stands. An existing file passes its
    // permission bits on, since the rename puts a new file in its place.
    if (::stat(c.where.path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {c.where, EISDIR};
        if (!S_ISREG(st.st_mode)) return {c.where, EINVAL};
        c.where.mode = st.st_mode & 0777U;
    }
    int fd = -1;
    // Creating a file is the test itself: it asks the folder for just what save will need.
    const std::string tmp = temporary_beside(c.where.path, fd);
    if (tmp.empty()) return {c.where, errno};
    ::close(fd);
    ::unlink(tmp.c_str());
    return c;
}

int save(const target& t, const screen& s, canvas_area a) {
    const std::vector<std::uint8_t> png = encode(s, a);
    // encode does not say why it failed, so every failure there is reported as ENOMEM.
    if (png.empty()) return ENOMEM;
    int fd = -1;
    const std::string tmp = temporary_beside(t.path, fd);
    if (tmp.empty()) return errno;
    // mkostemp creates the file for its owner alone, so the wanted mode is set explicitly.
    int error = ::fchmod(fd, static_cast<mode_t>(t.mode)) == 0 ? write_whole(fd, png) : errno;
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    // Closes on every path, and can itself report a late write error; an earlier error is kept
    // over it.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(tmp.c_str(), t.path.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(tmp.c_str());
    return error;
}

} // namespace console::keep

namespace console {

int run_drawing_on_terminal(void (*program)(), const about& a, int argc, char** argv) {
    // Static, so the table whose address is passed on outlives this call.
    static constexpr keep::file_keeping keeping{keep::open_picture, keep::check_target, keep::save};
    return run_keeping_on_terminal(program, a, argc, argv, &keeping);
}

} // namespace console

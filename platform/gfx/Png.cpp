#include "platform/gfx/Png.h"

#include "platform/kernel/File.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <png.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace plat {

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// Problems are answered by the return value, not printed.
void Fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void Ignore(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; nothing with a destructor lives between
// setjmp and the calls that may jump.
bool Encode(const Surface& surface, std::vector<std::uint8_t>& out, std::vector<png_byte>& row, bool alpha) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, png_uint_32(surface.Width()), png_uint_32(surface.Height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    const std::size_t channels = alpha ? 4 : 3;
    for (int y = 0; y < surface.Height(); ++y) {
        const std::uint32_t* src = surface.Row(y);
        for (int x = 0; x < surface.Width(); ++x) {
            png_byte* px = &row[std::size_t(x) * channels];
            px[0] = png_byte(src[x] >> 16);
            px[1] = png_byte(src[x] >> 8);
            px[2] = png_byte(src[x]);
            if (alpha)
                px[3] = png_byte(src[x] >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.insert(out.end(),
               {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
              std::size_t size) {
    PutU32(out, std::uint32_t(size));
    const std::size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    if (size)
        out.insert(out.end(), data, data + size);
    PutU32(out, std::uint32_t(crc32(0, out.data() + at, uInt(out.size() - at))));
}

// One band of rows as a raw deflate stream that a later band may follow:
// each row unfiltered (type 0), RGB, at zlib's fastest level.
struct Band {
    int top = 0;
    int bottom = 0;
    bool last = false;
    std::vector<std::uint8_t> deflated;
    uLong adler = 1;
    uLong length = 0;
    bool ok = false;
};

void DeflateBand(const Surface& surface, Band& band) {
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    const std::size_t rowBytes = std::size_t(surface.Width()) * 3 + 1;
    std::vector<std::uint8_t> rows(rowBytes * 64);
    band.deflated.resize(deflateBound(&z, uLong(rowBytes) * uLong(band.bottom - band.top)) + 16);
    z.next_out = band.deflated.data();
    z.avail_out = uInt(band.deflated.size());
    bool ok = true;
    for (int y = band.top; y < band.bottom && ok;) {
        const int count = std::min(64, band.bottom - y);
        std::uint8_t* p = rows.data();
        for (int i = 0; i < count; ++i, ++y) {
            const std::uint32_t* src = surface.Row(y);
            *p++ = 0;
            for (int x = 0; x < surface.Width(); ++x) {
                *p++ = std::uint8_t(src[x] >> 16);
                *p++ = std::uint8_t(src[x] >> 8);
                *p++ = std::uint8_t(src[x]);
            }
        }
        const uInt size = uInt(p - rows.data());
        band.adler = adler32(band.adler, rows.data(), size);
        band.length += size;
        z.next_in = rows.data();
        z.avail_in = size;
        const bool end = y >= band.bottom;
        // A band other than the last ends on a byte boundary, without the final bit.
        const int flush = end ? (band.last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH;
        const int result = deflate(&z, flush);
        ok = z.avail_in == 0 && (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR);
        if (end && band.last)
            ok = ok && result == Z_STREAM_END;
    }
    band.deflated.resize(band.deflated.size() - z.avail_out);
    deflateEnd(&z);
    band.ok = ok;
}

// Fast: bands of rows deflated side by side, one raw stream after another
// in one zlib stream (a band's back-references stay within it), each band
// an IDAT chunk; the zlib header and the checksum, combined from the
// bands', are IDAT chunks of their own.
bool EncodeFast(const Surface& surface, std::vector<std::uint8_t>& out) {
    const int height = surface.Height();
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int bands = std::clamp(height / 256, 1, std::min(cores, 16));
    std::vector<Band> band(static_cast<std::size_t>(bands));
    for (int i = 0; i < bands; ++i) {
        band[std::size_t(i)].top = int(std::int64_t(height) * i / bands);
        band[std::size_t(i)].bottom = int(std::int64_t(height) * (i + 1) / bands);
        band[std::size_t(i)].last = i + 1 == bands;
    }
    {
        std::vector<std::thread> workers;
        for (int i = 1; i < bands; ++i) {
            try {
                workers.emplace_back(DeflateBand, std::cref(surface), std::ref(band[std::size_t(i)]));
            } catch (const std::system_error&) {
                DeflateBand(surface, band[std::size_t(i)]); // no thread to spare: here
            }
        }
        DeflateBand(surface, band[0]);
        for (std::thread& t : workers)
            t.join();
    }
    uLong adler = 1;
    for (const Band& b : band) {
        if (!b.ok)
            return false;
        adler = adler32_combine(adler, b.adler, z_off_t(b.length));
    }
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.assign(std::begin(kSignature), std::end(kSignature));
    std::vector<std::uint8_t> header;
    PutU32(header, std::uint32_t(surface.Width()));
    PutU32(header, std::uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, adaptive filtering, no interlace
    PutChunk(out, "IHDR", header.data(), header.size());
    static constexpr std::uint8_t kZlibHeader[] = {0x78, 0x01}; // 32 KB window, fastest level
    PutChunk(out, "IDAT", kZlibHeader, sizeof kZlibHeader);
    for (const Band& b : band)
        PutChunk(out, "IDAT", b.deflated.data(), b.deflated.size());
    std::vector<std::uint8_t> checksum;
    PutU32(checksum, std::uint32_t(adler));
    PutChunk(out, "IDAT", checksum.data(), checksum.size());
    PutChunk(out, "IEND", nullptr, 0);
    return true;
}

bool Decode(std::FILE* file, Surface& out, std::vector<png_byte>& row) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_user_limits(png, 16384, 16384);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 3 || !out.Create(int(width), int(height))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    row.resize(std::size_t(width) * 3);
    // Interlaced images need every pass over every row; the surface keeps the rows between passes.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            std::uint32_t* dst = out.Row(int(y));
            for (png_uint_32 x = 0; x < width; ++x) {
                row[x * 3] = png_byte(dst[x] >> 16);
                row[x * 3 + 1] = png_byte(dst[x] >> 8);
                row[x * 3 + 2] = png_byte(dst[x]);
            }
            png_read_row(png, row.data(), nullptr);
            for (png_uint_32 x = 0; x < width; ++x)
                dst[x] =
                    (std::uint32_t(row[x * 3]) << 16) | (std::uint32_t(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

bool EncodePng(const Surface& surface, std::vector<std::uint8_t>& out, PngEncoding encoding, PngAlpha alpha) {
    out.clear();
    if (surface.Empty())
        return false;
    const bool withAlpha = alpha == PngAlpha::TopByte;
    // The banded encoder writes RGB only; icons are small.
    if (encoding == PngEncoding::Fast && !withAlpha)
        return EncodeFast(surface, out);
    std::vector<png_byte> row(std::size_t(surface.Width()) * (withAlpha ? 4 : 3));
    return Encode(surface, out, row, withAlpha);
}

bool EncodePng(const Surface& surface, std::vector<std::uint8_t>& out, PngAlpha alpha) {
    return EncodePng(surface, out, PngEncoding::Small, alpha);
}

bool WritePng(const Surface& surface, const std::filesystem::path& path, PngAlpha alpha) {
    return WritePng(surface, path, PngEncoding::Small, alpha);
}

bool WritePng(const Surface& surface, const std::filesystem::path& path, PngEncoding encoding,
              PngAlpha alpha) {
    std::vector<std::uint8_t> bytes;
    if (!EncodePng(surface, bytes, encoding, alpha))
        return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file.flush());
}

std::optional<Surface> ReadPng(const std::filesystem::path& path) {
    const int fd = OpenRegularFile(path);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file) {
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    Surface surface;
    std::vector<png_byte> row;
    const bool ok = Decode(file, surface, row);
    std::fclose(file);
    if (!ok)
        return std::nullopt;
    return surface;
}

} // namespace plat

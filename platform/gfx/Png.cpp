#include "platform/gfx/Png.h"

#include "platform/kernel/File.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <png.h>
#include <unistd.h>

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

bool EncodePng(const Surface& surface, std::vector<std::uint8_t>& out, PngAlpha alpha) {
    out.clear();
    if (surface.Empty())
        return false;
    const bool withAlpha = alpha == PngAlpha::TopByte;
    std::vector<png_byte> row(std::size_t(surface.Width()) * (withAlpha ? 4 : 3));
    return Encode(surface, out, row, withAlpha);
}

bool WritePng(const Surface& surface, const std::filesystem::path& path, PngAlpha alpha) {
    std::vector<std::uint8_t> bytes;
    if (!EncodePng(surface, bytes, alpha))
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

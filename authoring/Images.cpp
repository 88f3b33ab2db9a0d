#include "authoring/Images.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace authoring {

namespace {

struct GlyphRows {
    char c;
    std::uint8_t rows[7]; // bit 4 is the leftmost column
};

// clang-format off
constexpr GlyphRows kFont[] = {
    {'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'B', {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110}},
    {'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
    {'D', {0b11100, 0b10010, 0b10001, 0b10001, 0b10001, 0b10010, 0b11100}},
    {'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
    {'F', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
    {'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'I', {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'J', {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100}},
    {'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {'M', {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001}},
    {'N', {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001}},
    {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'Q', {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
    {'W', {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010}},
    {'X', {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001}},
    {'Y', {0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'Z', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111}},
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
    {',', {0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b00100, 0b01000}},
    {'-', {0b00000, 0b00000, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},
    {'\'', {0b01100, 0b00100, 0b01000, 0b00000, 0b00000, 0b00000, 0b00000}},
    {'&', {0b01100, 0b10010, 0b10100, 0b01000, 0b10101, 0b10010, 0b01101}},
};
// clang-format on

const GlyphRows* FindGlyph(char c) {
    for (const GlyphRows& g : kFont)
        if (g.c == c)
            return &g;
    return nullptr;
}

void PutLe16(Bytes& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void PutLe32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

std::uint8_t Nearest(const std::vector<Rgb>& palette, Rgb c) {
    std::size_t best = 0;
    int bestDistance = 1 << 30;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        int dr = int(palette[i].r) - c.r, dg = int(palette[i].g) - c.g, db = int(palette[i].b) - c.b;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return std::uint8_t(best);
}

std::uint8_t Luma(Rgb c) {
    return std::uint8_t((299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000);
}

} // namespace

Image::Image(int width, int height, Rgb fill) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return;
    w = width;
    h = height;
    pixels.assign(std::size_t(w) * std::size_t(h), fill);
}

void Image::Set(int x, int y, Rgb colour) {
    if (x >= 0 && y >= 0 && x < w && y < h)
        pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = colour;
}

void Image::FillRect(int x, int y, int width, int height, Rgb colour) {
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + width, w), y1 = std::min(y + height, h);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx)
            pixels[std::size_t(yy) * std::size_t(w) + std::size_t(xx)] = colour;
}

namespace {
Rgb Mix(Rgb a, Rgb b, int i, int n) {
    if (n <= 1)
        return a;
    auto mix = [&](int p, int q) { return std::uint8_t(p + (q - p) * i / (n - 1)); };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}
} // namespace

void Image::VerticalGradient(int y, int height, Rgb top, Rgb bottom) {
    for (int i = 0; i < height; ++i)
        FillRect(0, y + i, w, 1, Mix(top, bottom, i, height));
}

void Image::HorizontalGradient(int x, int width, Rgb left, Rgb right) {
    for (int i = 0; i < width; ++i)
        FillRect(x + i, 0, 1, h, Mix(left, right, i, width));
}

void Image::FillCircle(int cx, int cy, int radius, Rgb colour) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dy * dy <= radius * radius)
                Set(cx + dx, cy + dy, colour);
}

void Image::FillTriangle(int x0, int y0, int x1, int y1, int x2, int y2, Rgb colour) {
    int minX = std::max(std::min({x0, x1, x2}), 0), maxX = std::min(std::max({x0, x1, x2}), w - 1);
    int minY = std::max(std::min({y0, y1, y2}), 0), maxY = std::min(std::max({y0, y1, y2}), h - 1);
    auto edge = [](int ax, int ay, int bx, int by, int px, int py) {
        return (long long)(bx - ax) * (py - ay) - (long long)(by - ay) * (px - ax);
    };
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x) {
            long long a = edge(x0, y0, x1, y1, x, y), b = edge(x1, y1, x2, y2, x, y),
                      c = edge(x2, y2, x0, y0, x, y);
            if ((a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0))
                Set(x, y, colour);
        }
}

int Image::TextWidth(std::string_view text, int scale) {
    return text.empty() ? 0 : int(text.size()) * 6 * scale - scale;
}

void Image::DrawText(int x, int y, std::string_view text, int scale, Rgb colour) {
    for (char c : text) {
        if (const GlyphRows* g = FindGlyph(c))
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g->rows[row] & (0x10 >> col))
                        FillRect(x + col * scale, y + row * scale, scale, scale, colour);
        x += 6 * scale;
    }
}

std::vector<Rgb> DefaultPalette(int bitsPerPixel) {
    std::vector<Rgb> palette;
    switch (bitsPerPixel) {
    case 1:
        palette = {{0, 0, 0}, {255, 255, 255}};
        break;
    case 4:
        palette = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                   {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                   {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                   {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        break;
    case 8:
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    palette.push_back({std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51)});
        for (int i = 0; i < 40; ++i) {
            auto v = std::uint8_t(3 + i * 252 / 39);
            palette.push_back({v, v, v});
        }
        break;
    default:
        break;
    }
    return palette;
}

Bytes EncodeBmp(const Image& image, const BmpOptions& options) {
    int bits = options.bitsPerPixel;
    if (image.empty() || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return {};
    std::vector<Rgb> palette;
    if (bits <= 8) {
        palette = options.palette.empty() ? DefaultPalette(bits) : options.palette;
        palette.resize(std::min(palette.size(), std::size_t(1) << bits));
    }
    const std::uint32_t width = std::uint32_t(image.width()), height = std::uint32_t(image.height());
    const std::uint32_t stride = (std::uint32_t(bits) * width + 31) / 32 * 4;
    const std::uint32_t imageSize = stride * height;
    const std::uint32_t bitsOffset = 14 + 40 + 4 * std::uint32_t(palette.size());

    Bytes out;
    out.reserve(bitsOffset + imageSize);
    out.push_back('B');
    out.push_back('M');
    PutLe32(out, bitsOffset + imageSize);
    PutLe32(out, 0);
    PutLe32(out, bitsOffset);
    PutLe32(out, 40);
    PutLe32(out, width);
    auto signedHeight = std::int32_t(height);
    PutLe32(out, std::uint32_t(options.rows == BmpRows::TopDown ? -signedHeight : signedHeight));
    PutLe16(out, 1);
    PutLe16(out, std::uint16_t(bits));
    PutLe32(out, 0); // BI_RGB
    PutLe32(out, imageSize);
    PutLe32(out, 3780); // 96 dots per inch
    PutLe32(out, 3780);
    bool fullTable = palette.size() == (std::size_t(1) << bits);
    PutLe32(out, bits <= 8 && !fullTable ? std::uint32_t(palette.size()) : 0);
    PutLe32(out, 0);
    for (const Rgb& c : palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    for (std::uint32_t row = 0; row < height; ++row) {
        int y = int(options.rows == BmpRows::TopDown ? row : height - 1 - row);
        std::size_t start = out.size();
        out.resize(start + stride, 0);
        std::uint8_t* p = out.data() + start;
        for (int x = 0; x < image.width(); ++x) {
            Rgb c = image.At(x, y);
            switch (bits) {
            case 24:
            case 32: {
                std::uint8_t* q = p + std::size_t(x) * std::size_t(bits / 8);
                q[0] = c.b;
                q[1] = c.g;
                q[2] = c.r;
                break;
            }
            default: {
                std::uint8_t index = Nearest(palette, c);
                std::size_t bitPos = std::size_t(x) * std::size_t(bits);
                int shift = 8 - bits - int(bitPos % 8);
                p[bitPos / 8] |= std::uint8_t(index << shift);
                break;
            }
            }
        }
    }
    return out;
}

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void SilentMessage(j_common_ptr) {}

struct Destination {
    jpeg_destination_mgr pub;
    Bytes* out;
    JOCTET buffer[4096];
};

void InitDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->out->insert(d->out->end(), d->buffer, d->buffer + sizeof d->buffer);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->out->insert(d->out->end(), d->buffer, d->buffer + (sizeof d->buffer - d->pub.free_in_buffer));
}

struct JpegJob {
    const Image* image;
    JpegColour colour;
    int components;
    int quality;
    JSAMPLE* row;
    Destination* dest;
};

void WriteRows(jpeg_compress_struct& cinfo, const JpegJob& job) {
    const Image& image = *job.image;
    while (cinfo.next_scanline < cinfo.image_height) {
        int y = int(cinfo.next_scanline);
        for (int x = 0; x < image.width(); ++x) {
            Rgb c = image.At(x, y);
            JSAMPLE* p = job.row + std::size_t(x) * std::size_t(job.components);
            switch (job.colour) {
            case JpegColour::Grey:
                p[0] = Luma(c);
                break;
            case JpegColour::Cmyk:
                p[0] = JSAMPLE(255 - c.r);
                p[1] = JSAMPLE(255 - c.g);
                p[2] = JSAMPLE(255 - c.b);
                p[3] = 0;
                break;
            case JpegColour::Rgb:
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
                break;
            }
        }
        JSAMPROW rows[1] = {job.row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
}

// The only function with a setjmp: nothing in it changes after the jump
// point, so nothing can be clobbered, and it owns no C++ objects.
bool Compress(const JpegJob& job) {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = SilentMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &job.dest->pub;
    cinfo.image_width = JDIMENSION(job.image->width());
    cinfo.image_height = JDIMENSION(job.image->height());
    cinfo.input_components = job.components;
    cinfo.in_color_space = job.colour == JpegColour::Grey   ? JCS_GRAYSCALE
                           : job.colour == JpegColour::Cmyk ? JCS_CMYK
                                                            : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(job.quality, 1, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    WriteRows(cinfo, job);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

Bytes EncodeJpeg(const Image& image, JpegColour colour, int quality) {
    if (image.empty())
        return {};
    Bytes out;
    int components = colour == JpegColour::Grey ? 1 : colour == JpegColour::Cmyk ? 4 : 3;
    std::vector<JSAMPLE> row(std::size_t(image.width()) * std::size_t(components));
    Destination dest{};
    dest.out = &out;
    dest.pub.init_destination = InitDestination;
    dest.pub.empty_output_buffer = EmptyOutputBuffer;
    dest.pub.term_destination = TermDestination;
    if (!Compress(JpegJob{&image, colour, components, quality, row.data(), &dest}))
        return {};
    return out;
}

} // namespace authoring

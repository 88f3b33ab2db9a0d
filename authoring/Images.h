// Pictures drawn by our own code and written as the image records of a
// database: BMP file images of every depth the viewer reads, and JPEG through
// libjpeg's 6b API (RGB, grey, and CMYK for the unsupported-colour-space path).
#pragma once

#include "authoring/PdbWriter.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace authoring {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// An RGB pixel buffer, row 0 at the top. Drawing clips to the image.
class Image {
public:
    static constexpr int kMaxSide = 8192;

    Image() = default;
    // Sides outside 1..kMaxSide give an empty image.
    Image(int width, int height, Rgb fill = {255, 255, 255});

    int width() const { return w; }
    int height() const { return h; }
    bool empty() const { return pixels.empty(); }
    Rgb At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
    void Set(int x, int y, Rgb colour);

    void FillRect(int x, int y, int width, int height, Rgb colour);
    void VerticalGradient(int y, int height, Rgb top, Rgb bottom);
    void HorizontalGradient(int x, int width, Rgb left, Rgb right);
    void FillCircle(int cx, int cy, int radius, Rgb colour);
    void FillTriangle(int x0, int y0, int x1, int y1, int x2, int y2, Rgb colour);
    // Capital letters, digits, space and . , - ' & from a 5x7 pixel font,
    // each pixel drawn as a scale x scale square. Other characters draw as blanks.
    void DrawText(int x, int y, std::string_view text, int scale, Rgb colour);
    static int TextWidth(std::string_view text, int scale);

private:
    int w = 0, h = 0;
    std::vector<Rgb> pixels;
};

enum class BmpRows { BottomUp, TopDown };

struct BmpOptions {
    int bitsPerPixel = 24; // 1, 4, 8, 24 or 32
    BmpRows rows = BmpRows::BottomUp;
    // Colour table for 1, 4 and 8 bits; empty = the default table of the depth
    // (black and white; the 16 VGA colours; a 6x6x6 cube and 40 greys). A
    // table shorter than the depth allows is written with biClrUsed set.
    std::vector<Rgb> palette;
};

// A complete BMP file image (starts with "BM"); empty for an empty image or
// an unsupported depth. Pixels of table depths take the nearest table colour.
Bytes EncodeBmp(const Image& image, const BmpOptions& options = {});
std::vector<Rgb> DefaultPalette(int bitsPerPixel);

enum class JpegColour { Rgb, Grey, Cmyk };

// A complete JPEG image (starts with FF D8); empty when the image is empty or
// the library reports an error.
Bytes EncodeJpeg(const Image& image, JpegColour colour = JpegColour::Rgb, int quality = 85);

} // namespace authoring

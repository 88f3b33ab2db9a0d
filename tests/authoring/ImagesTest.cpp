#include "authoring/Images.h"

#include <csetjmp>
#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>

namespace {

using authoring::BmpOptions;
using authoring::BmpRows;
using authoring::Bytes;
using authoring::Image;
using authoring::Rgb;

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b.at(at)) | std::uint32_t(b.at(at + 1)) << 8 | std::uint32_t(b.at(at + 2)) << 16 |
           std::uint32_t(b.at(at + 3)) << 24;
}
std::uint16_t Le16(const Bytes& b, std::size_t at) {
    return std::uint16_t(b.at(at) | b.at(at + 1) << 8);
}

// Reads a pixel back the way the viewer's decoder will: colour table
// entries from biClrUsed or the depth, rows from the bits offset.
Rgb BmpPixel(const Bytes& b, int x, int y) {
    int width = int(Le32(b, 18));
    auto height = std::int32_t(Le32(b, 22));
    int bits = Le16(b, 28);
    std::size_t stride = (std::size_t(bits) * std::size_t(width) + 31) / 32 * 4;
    int row = height < 0 ? y : height - 1 - y;
    const std::uint8_t* p = b.data() + Le32(b, 10) + stride * std::size_t(row);
    if (bits >= 24) {
        const std::uint8_t* q = p + std::size_t(x) * std::size_t(bits / 8);
        return {q[2], q[1], q[0]};
    }
    std::size_t bit = std::size_t(x) * std::size_t(bits);
    unsigned index = (p[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    const std::uint8_t* entry = b.data() + 14 + 40 + 4 * index;
    return {entry[2], entry[1], entry[0]};
}

Image TestPicture() {
    Image image(13, 5, {255, 255, 255}); // odd width: every depth needs row padding
    image.FillRect(0, 0, 13, 1, {255, 0, 0});
    image.FillRect(0, 4, 13, 1, {0, 0, 255});
    image.Set(0, 2, {0, 0, 0});
    image.Set(12, 2, {0, 255, 0});
    return image;
}

TEST(Bmp, HeadersAndPixelsForEveryDepthAndRowOrder) {
    struct Case {
        int bits;
        BmpRows rows;
        std::size_t tableEntries;
        std::uint32_t clrUsed;
    };
    const Case cases[] = {
        {1, BmpRows::BottomUp, 2, 0},  {4, BmpRows::BottomUp, 16, 0}, {8, BmpRows::BottomUp, 256, 0},
        {8, BmpRows::TopDown, 256, 0}, {24, BmpRows::BottomUp, 0, 0}, {24, BmpRows::TopDown, 0, 0},
        {32, BmpRows::BottomUp, 0, 0}, {32, BmpRows::TopDown, 0, 0},
    };
    Image image = TestPicture();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, top-down " << (c.rows == BmpRows::TopDown));
        Bytes b = authoring::EncodeBmp(image, BmpOptions{c.bits, c.rows, {}});
        std::size_t stride = (std::size_t(c.bits) * 13 + 31) / 32 * 4;
        ASSERT_GE(b.size(), 54u);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(Le32(b, 2), b.size());
        EXPECT_EQ(Le32(b, 10), 54 + 4 * c.tableEntries);
        EXPECT_EQ(Le32(b, 14), 40u);
        EXPECT_EQ(Le32(b, 18), 13u);
        EXPECT_EQ(std::int32_t(Le32(b, 22)), c.rows == BmpRows::TopDown ? -5 : 5);
        EXPECT_EQ(Le16(b, 26), 1);
        EXPECT_EQ(Le16(b, 28), c.bits);
        EXPECT_EQ(Le32(b, 30), 0u);
        EXPECT_EQ(Le32(b, 34), stride * 5);
        EXPECT_EQ(Le32(b, 46), c.clrUsed);
        EXPECT_EQ(b.size(), 54 + 4 * c.tableEntries + stride * 5);
        EXPECT_EQ(BmpPixel(b, 3, 0), (c.bits == 1 ? Rgb{0, 0, 0} : Rgb{255, 0, 0})) << "top row";
        EXPECT_EQ(BmpPixel(b, 5, 4), (c.bits == 1 ? Rgb{0, 0, 0} : Rgb{0, 0, 255})) << "bottom row";
        EXPECT_EQ(BmpPixel(b, 0, 2), (Rgb{0, 0, 0}));
        EXPECT_EQ(BmpPixel(b, 6, 2), (Rgb{255, 255, 255}));
        EXPECT_EQ(BmpPixel(b, 12, 2), (c.bits == 1 ? Rgb{0, 0, 0} : Rgb{0, 255, 0})) << "last column";
    }
}

TEST(Bmp, ShortPaletteSetsColoursUsed) {
    Bytes b = authoring::EncodeBmp(TestPicture(),
                                   BmpOptions{8, BmpRows::BottomUp, {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}}});
    EXPECT_EQ(Le32(b, 46), 3u);
    EXPECT_EQ(Le32(b, 10), 54u + 12);
    EXPECT_EQ(BmpPixel(b, 1, 4), (Rgb{0, 0, 255}));
}

TEST(Bmp, RefusesUnsupportedDepthsAndEmptyImages) {
    EXPECT_TRUE(authoring::EncodeBmp(TestPicture(), BmpOptions{16, BmpRows::BottomUp, {}}).empty());
    EXPECT_TRUE(authoring::EncodeBmp(Image(), BmpOptions{}).empty());
    EXPECT_TRUE(Image(0, 4).empty());
    EXPECT_TRUE(Image(Image::kMaxSide + 1, 4).empty());
}

struct Decoded {
    bool ok = false;
    int width = 0, height = 0, components = 0;
    J_COLOR_SPACE fileSpace = JCS_UNKNOWN;
    std::vector<std::uint8_t> pixels;
};

struct JumpError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

Decoded DecodeJpeg(const Bytes& bytes) {
    Decoded result;
    std::vector<JSAMPLE> row;
    jpeg_decompress_struct cinfo{};
    JumpError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JumpError*>(c->err)->jump, 1); };
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded{};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    result.fileSpace = cinfo.jpeg_color_space;
    jpeg_start_decompress(&cinfo);
    result.width = int(cinfo.output_width);
    result.height = int(cinfo.output_height);
    result.components = cinfo.output_components;
    row.resize(std::size_t(result.width) * std::size_t(result.components));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        result.pixels.insert(result.pixels.end(), row.begin(), row.end());
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    result.ok = true;
    return result;
}

TEST(Jpeg, ColourGreyAndCmykDecodeWithTheirColourSpaces) {
    Image image(40, 24, {255, 255, 255});
    image.FillRect(0, 0, 40, 12, {200, 30, 30});
    Bytes colour = authoring::EncodeJpeg(image);
    Bytes grey = authoring::EncodeJpeg(image, authoring::JpegColour::Grey);
    Bytes cmyk = authoring::EncodeJpeg(image, authoring::JpegColour::Cmyk);

    for (const Bytes* b : {&colour, &grey, &cmyk}) {
        ASSERT_GE(b->size(), 4u);
        EXPECT_EQ((*b)[0], 0xFF);
        EXPECT_EQ((*b)[1], 0xD8);
        EXPECT_EQ((*b)[b->size() - 2], 0xFF);
        EXPECT_EQ((*b)[b->size() - 1], 0xD9);
    }
    Decoded c = DecodeJpeg(colour);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.width, 40);
    EXPECT_EQ(c.height, 24);
    EXPECT_EQ(c.components, 3);
    EXPECT_EQ(c.fileSpace, JCS_YCbCr);
    auto near = [](int a, int b) { return std::abs(a - b) <= 12; };
    const std::uint8_t* top = &c.pixels[(2 * 40 + 5) * 3];
    EXPECT_TRUE(near(top[0], 200) && near(top[1], 30) && near(top[2], 30))
        << int(top[0]) << "," << int(top[1]);
    const std::uint8_t* bottom = &c.pixels[(20 * 40 + 5) * 3];
    EXPECT_TRUE(near(bottom[0], 255) && near(bottom[1], 255) && near(bottom[2], 255));

    Decoded g = DecodeJpeg(grey);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.components, 1);
    EXPECT_EQ(g.fileSpace, JCS_GRAYSCALE);
    EXPECT_TRUE(near(g.pixels[2 * 40 + 5], (299 * 200 + 587 * 30 + 114 * 30) / 1000));

    Decoded k = DecodeJpeg(cmyk);
    ASSERT_TRUE(k.ok);
    EXPECT_EQ(k.components, 4);
    EXPECT_EQ(k.fileSpace, JCS_CMYK);

    EXPECT_EQ(authoring::EncodeJpeg(image), colour) << "deterministic";
    EXPECT_TRUE(authoring::EncodeJpeg(Image()).empty());
}

TEST(Images, DrawingClipsToTheImage) {
    Image image(10, 10, {0, 0, 0});
    image.FillRect(-5, -5, 8, 8, {255, 0, 0});
    image.FillCircle(9, 9, 3, {0, 255, 0});
    image.FillTriangle(-20, 5, 30, 5, 5, 40, {0, 0, 255});
    image.DrawText(8, 0, "HARBOUR", 2, {9, 9, 9});
    EXPECT_EQ(image.At(2, 2), (Rgb{255, 0, 0}));
    EXPECT_EQ(image.At(3, 3), (Rgb{0, 0, 0}));
    EXPECT_EQ(image.At(5, 8), (Rgb{0, 0, 255}));
    EXPECT_EQ(Image::TextWidth("AB", 2), 22);
}

} // namespace

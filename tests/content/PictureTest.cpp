// Pictures from image records: the decoded layouts, scaling to the screen,
// the JPEG error box, and hostile headers refused before any allocation.
#include "content/Picture.h"

#include "authoring/Images.h"
#include "content/Report.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/Screen.h"
#include "tests/support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <string_view>
#include <vector>

using namespace plat;
using authoring::Image;
using authoring::Rgb;

namespace {

// The decode failures the engine reports (the application turns them into boxes).
struct ReportRecorder {
    ReportRecorder() {
        content::SetFailureReporter([this](const content::FailureReport& r) { texts.emplace_back(r.text); });
    }
    ~ReportRecorder() { content::SetFailureReporter(nullptr); }
    std::vector<std::u16string> texts;
};

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

void UseScreen(const char* profile) {
    setenv("QUILLORA_SCREEN", profile, 1);
    ReloadScreenProfile();
    ForgetScreenDpi();
}

bool Decode(Picture& p, const std::vector<std::uint8_t>& bytes) {
    return p.Decode(bytes.data(), bytes.size());
}

// The picture as shown: its DIB section copied onto a surface.
Surface Shown(const Picture& p) {
    Surface s;
    s.Create(p.Width(), p.Height(), 0x808080);
    const Hbitmap section = p.MakeDibSection();
    EXPECT_TRUE(section);
    const Hdc screen = CreateSurfaceDC(s, POINT{}, {RECT{0, 0, s.Width(), s.Height()}});
    const Hdc mem = CreateCompatibleDC(screen);
    const Hgdiobj old = SelectObject(mem, section);
    BitBlt(screen, 0, 0, s.Width(), s.Height(), mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteDC(screen);
    DeleteObject(section);
    return s;
}

std::uint32_t Pixel(Rgb c) {
    return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b;
}

std::vector<std::uint8_t> FromBase64(std::string_view text) {
    static constexpr std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const std::size_t v = kDigits.find(c);
        if (v == std::string_view::npos)
            break; // the padding
        bits = (bits << 6) | std::uint32_t(v);
        if ((count += 6) >= 8) {
            count -= 8;
            out.push_back(std::uint8_t(bits >> count));
        }
    }
    return out;
}

// Close enough for JPEG's losses on flat colour.
bool Near(std::uint32_t p, Rgb c) {
    auto near = [](int a, int b) { return std::abs(a - b) <= 12; };
    return near(int(p >> 16 & 0xFF), c.r) && near(int(p >> 8 & 0xFF), c.g) && near(int(p & 0xFF), c.b);
}

// 100 x 50: red top half, blue bottom half.
Image Halves() {
    Image image(100, 50, kBlue);
    image.FillRect(0, 0, 100, 25, kRed);
    return image;
}

// A JPEG whose progressive script has one scan per coefficient and component.
std::vector<std::uint8_t> ManyScanJpeg() {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = 16;
    cinfo.image_height = 16;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    std::vector<jpeg_scan_info> scans;
    scans.push_back(jpeg_scan_info{3, {0, 1, 2, 0}, 0, 0, 0, 0});
    for (int c = 0; c < 3; ++c)
        for (int k = 1; k < 64; ++k)
            scans.push_back(jpeg_scan_info{1, {c, 0, 0, 0}, k, k, 0, 0});
    cinfo.scan_info = scans.data();
    cinfo.num_scans = int(scans.size());
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(16 * 3, 128);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

} // namespace

TEST(Picture, ColourJpegIs24BitBottomUpAndDoublesAt192Dpi) {
    UseScreen("240x320@96");
    const auto jpeg = authoring::EncodeJpeg(Halves());
    Picture p;
    ASSERT_TRUE(Decode(p, jpeg));
    const BITMAPINFOHEADER& h = *p.Header();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 100);
    EXPECT_EQ(h.biHeight, 50);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, BI_RGB);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(p.Stride(), 300u);
    EXPECT_EQ(p.BitsSize(), 15000u);
    // The image's first row is the last one stored, each pixel blue, green, red.
    const BYTE* last = p.Bits() + 49 * 300;
    EXPECT_TRUE(Near((std::uint32_t(last[2]) << 16) | (std::uint32_t(last[1]) << 8) | last[0], kRed));
    EXPECT_TRUE(Near((std::uint32_t(p.Bits()[2]) << 16) | p.Bits()[0], kBlue));

    UseScreen("480x640@192");
    Picture big;
    ASSERT_TRUE(Decode(big, jpeg));
    EXPECT_EQ(big.Width(), 200);
    EXPECT_EQ(big.Header()->biHeight, 100);
    const Surface shown = Shown(big);
    EXPECT_TRUE(Near(shown.Pixel(199, 20), kRed));
    EXPECT_TRUE(Near(shown.Pixel(0, 80), kBlue));
}

TEST(Picture, GreyJpegIs8BitWithAGreyTable) {
    UseScreen("240x320@96");
    Image image(8, 8, Rgb{200, 200, 200});
    Picture p;
    ASSERT_TRUE(Decode(p, authoring::EncodeJpeg(image, authoring::JpegColour::Grey)));
    EXPECT_EQ(p.Header()->biBitCount, 8);
    EXPECT_EQ(p.HeaderSize(), 40u + 1024u);
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(p.Header()) + 40);
    for (int i : {0, 1, 128, 255}) {
        EXPECT_EQ(table[i].rgbRed, i);
        EXPECT_EQ(table[i].rgbGreen, i);
        EXPECT_EQ(table[i].rgbBlue, i);
        EXPECT_EQ(table[i].rgbReserved, 0);
    }
    EXPECT_NEAR(p.Bits()[0], 200, 3);
    EXPECT_EQ(p.Stride(), 8u);
}

TEST(Picture, JpegFailuresShowOneBoxAndKeepThePicture) {
    UseScreen("240x320@96");
    Picture p;
    ASSERT_TRUE(Decode(p, authoring::EncodeJpeg(Image(4, 4, kRed))));
    const BITMAPINFOHEADER* before = p.Header();

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char16_t* message; // null: any library message
    };
    auto corrupt = authoring::EncodeJpeg(Halves());
    corrupt.resize(20);
    corrupt.insert(corrupt.end(), 40, 0x55);
    std::vector<Case> cases = {
        {"cmyk", authoring::EncodeJpeg(Halves(), authoring::JpegColour::Cmyk), u"Unsupported color space"},
        {"corrupt", corrupt, nullptr},
        {"marker only", {0xFF, 0xD8}, nullptr},
        {"many scans", ManyScanJpeg(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportRecorder boxes;
        EXPECT_FALSE(Decode(p, c.bytes));
        ASSERT_EQ(boxes.texts.size(), 1u);
        const std::u16string prefix = u"Couldn't read JPEG image from database.\n\n";
        EXPECT_EQ(boxes.texts[0].substr(0, prefix.size()), prefix);
        EXPECT_GT(boxes.texts[0].size(), prefix.size());
        if (c.message) {
            EXPECT_EQ(boxes.texts[0], prefix + c.message);
        }
        EXPECT_EQ(p.Header(), before);
    }
    ReportRecorder boxes;
    Picture empty;
    EXPECT_FALSE(empty.LoadJpeg(nullptr, 0));
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(empty.Empty());
}

TEST(Picture, TruncatedJpegStillDecodes) {
    UseScreen("240x320@96");
    auto jpeg = authoring::EncodeJpeg(Halves());
    jpeg.resize(jpeg.size() * 2 / 3);
    ReportRecorder boxes;
    Picture p;
    EXPECT_TRUE(Decode(p, jpeg));
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(p.Width(), 100);
}

TEST(Picture, BmpsOfEveryDepthShowUprightInBothOrientations) {
    Image image(5, 3, kWhite);
    image.Set(0, 0, kRed);
    image.Set(4, 0, kBlue);
    image.Set(0, 2, kBlack);
    Image mono(5, 3, kWhite);
    mono.Set(0, 0, kBlack);
    mono.Set(4, 2, kBlack);
    for (const char* screen : {"240x320@96", "480x640@192"}) {
        UseScreen(screen);
        const int f = GetScreenProfile().dpiX / 96;
        for (int bpp : {1, 4, 8, 24, 32}) {
            for (auto rows : {authoring::BmpRows::BottomUp, authoring::BmpRows::TopDown}) {
                SCOPED_TRACE(testing::Message()
                             << screen << " " << bpp << " bits "
                             << (rows == authoring::BmpRows::TopDown ? "top-down" : "bottom-up"));
                authoring::BmpOptions options;
                options.bitsPerPixel = bpp;
                options.rows = rows;
                if (bpp == 4 || bpp == 8)
                    options.palette = {kBlack, kWhite, kRed, kBlue};
                const Image& source = bpp == 1 ? mono : image;
                Picture p;
                ASSERT_TRUE(Decode(p, authoring::EncodeBmp(source, options)));
                EXPECT_EQ(p.Width(), 5 * f);
                EXPECT_EQ(p.Height(), 3 * f);
                EXPECT_EQ(p.TopDown(), rows == authoring::BmpRows::TopDown);
                EXPECT_EQ(p.Header()->biBitCount, bpp);
                const Surface shown = Shown(p);
                for (int y = 0; y < 3 * f; ++y)
                    for (int x = 0; x < 5 * f; ++x)
                        ASSERT_EQ(shown.Pixel(x, y), Pixel(source.At(x / f, y / f))) << x << "," << y;
            }
        }
    }
}

TEST(Picture, HostileBmpHeadersAreRefusedBeforeAllocation) {
    UseScreen("240x320@96");
    authoring::BmpOptions eight;
    eight.bitsPerPixel = 8;
    const auto good = authoring::EncodeBmp(Image(4, 4, kRed), eight);
    Picture p;
    ASSERT_TRUE(Decode(p, good));
    const BITMAPINFOHEADER* before = p.Header();

    auto with = [&](std::size_t offset, std::uint32_t value) {
        auto bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    auto truncated = good;
    truncated.resize(53);
    auto shortRows = good;
    shortRows.resize(good.size() - 1);
    const std::vector<Case> cases = {
        {"shorter than the headers", truncated},
        {"rows cut short", shortRows},
        {"more rows than data", with(22, 1000)},
        {"zero width", with(18, 0)},
        {"negative width", with(18, 0xFFFFFFFF)},
        {"zero height", with(22, 0)},
        {"huge colour table", with(46, 0x40000000)},
        {"colour table past the data", with(46, 1000)},
        {"huge header size", with(14, 0x7FFFFFF0)},
        {"small header size", with(14, 12)},
        {"pixels offset past the data", with(10, 0xFFFFFF00)},
        {"bits above 64 MiB", with(18, 0x7FFFFFFF)},
        {"compressed", with(30, BI_RLE8)},
        {"unknown depth", with(28, 0x00010003)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Decode(p, c.bytes));
        EXPECT_EQ(p.Header(), before);
        EXPECT_EQ(p.Width(), 4);
    }
    const std::uint8_t notAPicture[] = {'G', 'I', 'F', '8'};
    EXPECT_FALSE(p.Decode(notAPicture, sizeof notAPicture));
    EXPECT_FALSE(p.Decode(notAPicture, 1));
}

// Behind a 40-byte header the three BI_BITFIELDS masks come first; biClrUsed
// only counts an optional table after them.
TEST(Picture, BitfieldMasksAreThePartOfTheHeaderBlock) {
    auto u16 = [](std::vector<std::uint8_t>& b, std::uint32_t v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    };
    auto u32 = [&](std::vector<std::uint8_t>& b, std::uint32_t v) {
        u16(b, v & 0xFFFF);
        u16(b, v >> 16);
    };
    // A 2 x 1 picture of 5-6-5 pixels, red then blue, with one table entry.
    std::vector<std::uint8_t> bmp = {'B', 'M'};
    u32(bmp, 14 + 40 + 12 + 4 + 4);
    u32(bmp, 0);
    u32(bmp, 14 + 40 + 12 + 4);
    for (std::uint32_t v : {40u, 2u, 1u})
        u32(bmp, v);
    u16(bmp, 1);
    u16(bmp, 16);
    for (std::uint32_t v : {std::uint32_t(BI_BITFIELDS), 0u, 0u, 0u, 1u, 0u, 0xF800u, 0x07E0u, 0x001Fu, 0u})
        u32(bmp, v);
    u16(bmp, 0xF800);
    u16(bmp, 0x001F);
    for (const char* screen : {"240x320@96", "480x640@192"}) {
        SCOPED_TRACE(screen);
        UseScreen(screen);
        const int f = GetScreenProfile().dpiX / 96;
        Picture p;
        ASSERT_TRUE(Decode(p, bmp));
        EXPECT_EQ(p.HeaderSize(), 40u + 12u + 4u);
        const Surface shown = Shown(Picture(p));
        EXPECT_EQ(shown.Pixel(0, 0), Pixel(kRed));
        EXPECT_EQ(shown.Pixel(2 * f - 1, 0), Pixel(kBlue));
    }

    // Found by the picture fuzzer (its first byte picks 192 dpi): a 40-byte
    // header whose masks would lie past the record's end.
    static const char kFuzzInput[] =
        "AUJNsgAAALIAAEIAAAAAKAAAAAQAAAAFAAAAAQAQAAMAAABwAAAOww77AAAAxA4BAAAAAAAAADkAAC8=";
    const std::vector<std::uint8_t> input = FromBase64(kFuzzInput);
    ASSERT_EQ(input.size(), 59u);
    UseScreen("480x640@192");
    Picture p;
    EXPECT_FALSE(p.Decode(input.data() + 1, input.size() - 1));
    EXPECT_TRUE(p.Empty());
}

TEST(Picture, ResizeTakesTheNearestSourceHalvesUp) {
    UseScreen("240x320@96");
    authoring::BmpOptions eight;
    eight.bitsPerPixel = 8;
    eight.palette = {kBlack, kWhite, kRed, kBlue};
    Image image(3, 1, kBlack);
    image.Set(1, 0, kWhite);
    image.Set(2, 0, kRed);
    Picture p;
    ASSERT_TRUE(Decode(p, authoring::EncodeBmp(image, eight)));
    ASSERT_TRUE(p.Resize(5, 1));
    EXPECT_EQ(std::vector<int>(p.Bits(), p.Bits() + 5), (std::vector<int>{0, 1, 1, 2, 2}));
    ASSERT_TRUE(p.Resize(1, 1));
    EXPECT_EQ(p.Bits()[0], 0);
    EXPECT_FALSE(p.Resize(0, 1));
    EXPECT_FALSE(p.Resize(1 << 16, 1 << 12));
    EXPECT_EQ(p.Width(), 1);

    Picture copy;
    copy = p;
    EXPECT_NE(copy.Bits(), p.Bits());
    EXPECT_EQ(copy.HeaderSize(), p.HeaderSize());
    EXPECT_EQ(copy.Bits()[0], p.Bits()[0]);
}

TEST(Picture, FromBitmapMakesA24BitPictureScaledToTheScreen) {
    UseScreen("480x640@192");
    Surface s;
    s.Create(2, 1);
    s.Row(0)[0] = 0xFF0000;
    const Hbitmap bitmap = CreateBitmapFromSurface(s);
    Picture p;
    ASSERT_TRUE(p.FromBitmap(bitmap));
    EXPECT_EQ(p.Header()->biBitCount, 24);
    EXPECT_EQ(p.Width(), 4);
    EXPECT_EQ(p.Header()->biHeight, 2);
    const Surface shown = Shown(p);
    EXPECT_EQ(shown.Pixel(1, 1), 0xFF0000u);
    EXPECT_EQ(shown.Pixel(2, 0), 0xFFFFFFu);
    DeleteObject(bitmap);
    EXPECT_FALSE(p.FromBitmap(bitmap));
    EXPECT_TRUE(p.Empty());
    EXPECT_FALSE(p.MakeDibSection());
}

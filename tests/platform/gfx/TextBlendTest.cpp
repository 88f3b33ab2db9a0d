// Glyph blending: the vector paths for 32-bit targets against the
// pixel-by-pixel path that other formats take, on a noisy background, with
// clips that cut glyphs at odd columns and text running off the right edge.
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/FontEngine.h"
#include "platform/gfx/LogFont.h"
#include "platform/gfx/TextOut.h"
#include "tests/support/fonts/TestFonts.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace plat;

namespace {

constexpr int kWidth = 121;
constexpr int kHeight = 60;

struct Section {
    Hbitmap bitmap;
    std::uint8_t* bits = nullptr;
    std::size_t stride = 0;
};

Section MakeSection(int bitCount) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(bitCount);
    info.bmiHeader.biCompression = BI_RGB;
    Section s;
    void* bits = nullptr;
    s.bitmap = CreateDIBSection(Hdc(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    s.bits = static_cast<std::uint8_t*>(bits);
    s.stride = std::size_t(DibStride(std::uint32_t(bitCount), kWidth));
    return s;
}

// The same noise in both formats; 32-bit pixels carry 0xA5 in their top byte.
std::uint32_t Noise(int x, int y) {
    return (std::uint32_t(x * 2654435761u) ^ std::uint32_t(y * 40503u)) >> 8 & 0xFFFFFF;
}

void Paint(const Section& s, int bitCount) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t rgb = Noise(x, y);
            std::uint8_t* p = s.bits + std::size_t(y) * s.stride + std::size_t(x) * std::size_t(bitCount / 8);
            p[0] = std::uint8_t(rgb);
            p[1] = std::uint8_t(rgb >> 8);
            p[2] = std::uint8_t(rgb >> 16);
            if (bitCount == 32)
                p[3] = 0xA5;
        }
}

void DrawScene(Hdc dc) {
    const std::u16string text = u"Wave fiji & %@ mmm";
    SetTextColor(dc, RGB(250, 20, 130));
    SetBkMode(dc, TRANSPARENT);
    ExtTextOutW(dc, -5, 1, 0, nullptr, text.data(), UINT(text.size()), nullptr);
    ExtTextOutW(dc, 77, 20, 0, nullptr, text.data(), UINT(text.size()), nullptr); // off the right edge
    SetTextColor(dc, RGB(0, 0, 0));
    const RECT cut{13, 30, 58, 51};
    ExtTextOutW(dc, 3, 28, ETO_CLIPPED, &cut, text.data(), UINT(text.size()), nullptr);
    IntersectClipRect(dc, 61, 33, 118, 60);
    SetTextColor(dc, RGB(255, 255, 255));
    ExtTextOutW(dc, 59, 36, 0, nullptr, text.data(), UINT(text.size()), nullptr);
}

class TextBlendTest : public ::testing::TestWithParam<std::tuple<gfx::BlendPath, BYTE, LONG>> {
protected:
    void TearDown() override { gfx::UseBlendPath(gfx::BlendPath::Best); }
};

} // namespace

TEST_P(TextBlendTest, EveryPathGivesThePixelsOfThePortableOne) {
    testing_support::UseTestFonts();
    const auto [path, quality, height] = GetParam();
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfQuality = quality;
    SetFaceName(lf, u"Tahoma");
    const Hfont font = CreateFontIndirectW(lf);
    ASSERT_TRUE(font);

    Section fast = MakeSection(32);
    Section reference = MakeSection(24);
    ASSERT_TRUE(fast.bits && reference.bits);
    Paint(fast, 32);
    Paint(reference, 24);
    gfx::UseBlendPath(path);
    for (const Section* s : {&fast, &reference}) {
        const Hdc dc = CreateCompatibleDC(Hdc());
        SelectObject(dc, s->bitmap);
        SelectObject(dc, font);
        DrawScene(dc);
        DeleteDC(dc);
    }

    int inked = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* f = fast.bits + std::size_t(y) * fast.stride + std::size_t(x) * 4;
            const std::uint8_t* r = reference.bits + std::size_t(y) * reference.stride + std::size_t(x) * 3;
            ASSERT_EQ(std::memcmp(f, r, 3), 0) << "pixel " << x << "," << y;
            const bool changed = (f[0] | f[1] << 8 | f[2] << 16) != int(Noise(x, y));
            inked += changed;
            // An inked pixel loses the top byte; any other keeps it.
            if (changed) {
                EXPECT_EQ(f[3], 0) << "pixel " << x << "," << y;
            } else if (f[3] != 0) {
                EXPECT_EQ(f[3], 0xA5) << "pixel " << x << "," << y;
            }
        }
    EXPECT_GT(inked, 300);
    DeleteObject(fast.bitmap);
    DeleteObject(reference.bitmap);
    DeleteObject(font);
}

INSTANTIATE_TEST_SUITE_P(PathsQualitiesSizes, TextBlendTest,
                         ::testing::Combine(::testing::Values(gfx::BlendPath::Best, gfx::BlendPath::Sse2,
                                                              gfx::BlendPath::Portable),
                                            ::testing::Values(BYTE(0), BYTE(5)),
                                            ::testing::Values(-11, -23)));

// Leaves and the character cache: the break rule, sharing, ownership,
// pictures, hit edges and drawing against the clip.
#include "authoring/Images.h"
#include "content/GlyphImage.h"
#include "content/GlyphTBBox.h"
#include "content/Picture.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Surface.h"
#include "tests/content/GlyphTestSupport.h"

#include <gtest/gtest.h>

namespace {

using content_test::Engine;
using content_test::UseScreen;

class GlyphTreeTest : public ::testing::Test {
protected:
    void SetUp() override { UseScreen(); }
};

TEST_F(GlyphTreeTest, OnlyASpaceAllowsABreakAfterIt) {
    Engine e;
    CachedFont* font = e.fonts.GetFont(0, Underline::No);
    for (char16_t ch : {u'a', u'-', u'\u00A0', u'\t', u'\u3000', u' '})
        EXPECT_EQ(e.cache.GetCharacter(ch, font, 0, nullptr)->breakAfter, ch == u' ') << int(ch);
}

TEST_F(GlyphTreeTest, CharacterIsMeasuredInItsFont) {
    Engine e;
    const auto* narrow = e.cache.GetCharacter(u'i', e.fonts.GetFont(0, Underline::No), 0, nullptr);
    const auto* wide = e.cache.GetCharacter(u'W', e.fonts.GetFont(0, Underline::No), 0, nullptr);
    const auto* big = e.cache.GetCharacter(u'W', e.fonts.GetFont(2, Underline::No), 0, nullptr);
    EXPECT_GT(narrow->extent.cx, 0);
    EXPECT_LT(narrow->extent.cx, wide->extent.cx);
    EXPECT_EQ(narrow->extent.cy, wide->extent.cy);
    EXPECT_GT(big->extent.cy, wide->extent.cy);
}

TEST_F(GlyphTreeTest, CacheSharesUnlinkedCharactersOnly) {
    Engine e;
    CachedFont* font = e.fonts.GetFont(0, Underline::No);
    CachedFont* bold = e.fonts.GetFont(1, Underline::No);
    Glyph::Character* a = e.cache.GetCharacter(u'a', font, 0, nullptr);
    EXPECT_TRUE(a->shared);
    EXPECT_EQ(e.cache.GetCharacter(u'a', font, 0, nullptr), a);
    EXPECT_NE(e.cache.GetCharacter(u'a', bold, 0, nullptr), a);
    EXPECT_NE(e.cache.GetCharacter(u'a', font, 0xFF0000, nullptr), a);
    EXPECT_EQ(e.cache.Size(), 3u);

    Glyph::EventLink link(&e.handler);
    std::unique_ptr<Glyph::Character> l1(e.cache.GetCharacter(u'a', font, 0, &link));
    std::unique_ptr<Glyph::Character> l2(e.cache.GetCharacter(u'a', font, 0, &link));
    EXPECT_NE(l1.get(), l2.get());
    EXPECT_FALSE(l1->shared);
    EXPECT_EQ(l1->link, &link);
    EXPECT_EQ(e.cache.Size(), 3u);
}

TEST_F(GlyphTreeTest, DeletingABoxKeepsSharedCharactersAndDeletesOwnedOnes) {
    Engine e;
    CachedFont* font = e.fonts.GetFont(0, Underline::No);
    Glyph::Character* shared = e.cache.GetCharacter(u'x', font, 0, nullptr);
    {
        Glyph::TBBox root;
        auto* flow = new Glyph::WrappableBox(0, 0);
        root.AddChild(flow);
        flow->AddChild(shared);
        flow->AddChild(shared);
        Glyph::EventLink link(&e.handler);
        flow->AddChild(e.cache.GetCharacter(u'x', font, 0, &link)); // owned by the flow
    }
    EXPECT_EQ(e.cache.GetCharacter(u'x', font, 0, nullptr), shared);
    EXPECT_EQ(shared->ch, u'x');
    EXPECT_GT(shared->GetSize().cx, 0);
}

TEST_F(GlyphTreeTest, CachesAreEmptiedTogetherAfterTheTree) {
    Engine e;
    e.Build(14, {'a', 'b', 0});
    EXPECT_EQ(e.cache.Size(), 2u);
    e.model.ClearWithCaches();
    EXPECT_EQ(e.model.Root(), nullptr);
    EXPECT_EQ(e.cache.Size(), 0u);
    e.Build(14, {'a', 0});
    const auto* a = static_cast<const Glyph::Character*>(e.model.Root()->children[0]->children[0]);
    EXPECT_EQ(a->font, e.fonts.GetFont(0, Underline::No));
    EXPECT_TRUE(a->font && a->font->font);
}

TEST_F(GlyphTreeTest, LeafContainsItsLeftAndTopEdgesOnly) {
    Engine e;
    Glyph::Character* c = e.cache.GetCharacter(u'M', e.fonts.GetFont(0, Underline::No), 0, nullptr);
    const plat::SIZE s = c->GetSize();
    EXPECT_EQ(c->HitTest(10, 20, {10, 20}), c);
    EXPECT_EQ(c->HitTest(10, 20, {10 + s.cx - 1, 20 + s.cy - 1}), c);
    EXPECT_EQ(c->HitTest(10, 20, {10 + s.cx, 20}), nullptr);
    EXPECT_EQ(c->HitTest(10, 20, {10, 20 + s.cy}), nullptr);
    EXPECT_EQ(c->HitTest(10, 20, {9, 20}), nullptr);
}

bool AllWhite(const plat::Surface& s) {
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (s.Pixel(x, y) != 0xFFFFFF)
                return false;
    return true;
}

TEST_F(GlyphTreeTest, CharacterDrawsInsideTheClipOnly) {
    Engine e;
    Glyph::Character* c = e.cache.GetCharacter(u'M', e.fonts.GetFont(3, Underline::No), 0x0000FF, nullptr);
    const plat::SIZE s = c->GetSize();
    plat::Surface surface;
    ASSERT_TRUE(surface.Create(60, 60));
    const plat::Hdc dc = plat::CreateSurfaceDC(surface, {0, 0}, {{0, 0, 60, 60}});

    c->Draw(dc, 10, 10, {10 + s.cx, 0, 60, 60}); // touches the right edge only
    c->Draw(dc, 10, 10, {0, 0, 60, 10});         // touches the top edge only
    EXPECT_TRUE(AllWhite(surface));

    c->Draw(dc, 10, 10, {0, 0, 60, 60});
    bool red = false;
    for (int y = 10; y < 10 + s.cy; ++y)
        for (int x = 10; x < 10 + s.cx; ++x)
            red = red || surface.Pixel(x, y) == 0xFF0000;
    EXPECT_TRUE(red);
    plat::DeleteDC(dc);
}

TEST_F(GlyphTreeTest, PictureKeepsAPositiveHeightAndDrawsItsPixels) {
    authoring::Image image(6, 4, {0, 128, 255});
    for (auto rows : {authoring::BmpRows::TopDown, authoring::BmpRows::BottomUp}) {
        const authoring::Bytes bmp = authoring::EncodeBmp(image, {24, rows, {}});
        Picture picture;
        ASSERT_TRUE(picture.Decode(bmp.data(), bmp.size()));
        Glyph::Image glyph(picture, nullptr);
        EXPECT_EQ(glyph.GetSize(), (plat::SIZE{6, 4}));
        EXPECT_TRUE(glyph.breakAfter);

        plat::Surface surface;
        ASSERT_TRUE(surface.Create(20, 20));
        const plat::Hdc dc = plat::CreateSurfaceDC(surface, {0, 0}, {{0, 0, 20, 20}});
        glyph.Draw(dc, 3, 5, {0, 0, 20, 20});
        EXPECT_EQ(surface.Pixel(3, 5), 0x0080FFu);
        EXPECT_EQ(surface.Pixel(8, 8), 0x0080FFu);
        EXPECT_EQ(surface.Pixel(9, 8), 0xFFFFFFu);
        EXPECT_EQ(glyph.HitTest(3, 5, {8, 8}), &glyph);
        EXPECT_EQ(glyph.HitTest(3, 5, {9, 8}), nullptr);
        plat::DeleteDC(dc);
    }

    Picture empty;
    Glyph::Image nothing(empty, nullptr);
    EXPECT_EQ(nothing.GetSize(), (plat::SIZE{0, 0}));
    nothing.Draw(plat::Hdc(), 0, 0, {0, 0, 10, 10});
}

} // namespace

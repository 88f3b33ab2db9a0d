// Box layout with leaves of known size: line breaking, alignment, columns,
// hit-testing, glyph rectangles and clip rejection.
#include "content/GlyphLRBox.h"
#include "content/GlyphTBBox.h"
#include "content/GlyphWrappableBox.h"
#include "tests/content/GlyphTestSupport.h"

#include <gtest/gtest.h>

namespace {

using content_test::Block;
using Glyph::WrappableBox;

struct Line {
    int width, height;
};

// A flow of blocks given as (width, breakAfter) pairs, all 10 high.
WrappableBox* Flow(int align, std::initializer_list<std::pair<int, bool>> blocks, int fixedX = 0) {
    auto* flow = new WrappableBox(align, fixedX);
    for (auto [w, breaks] : blocks)
        flow->AddChild(new Block(w, 10, breaks));
    return flow;
}

std::vector<int> Widths(const WrappableBox& flow) {
    std::vector<int> widths;
    for (const plat::SIZE& s : flow.lineSizes)
        widths.push_back(s.cx);
    return widths;
}

TEST(WrappableBoxTest, BreaksAtTheLatestSpaceThatFits) {
    // a, a, space, b, b, each 20 wide, in 90.
    std::unique_ptr<WrappableBox> flow(
        Flow(0, {{20, false}, {20, false}, {20, true}, {20, false}, {20, false}}));
    flow->Layout(90);
    EXPECT_EQ(flow->lineEnds, (std::vector<std::size_t>{2}));
    EXPECT_EQ(Widths(*flow), (std::vector<int>{60, 40}));
    EXPECT_EQ(flow->GetSize(), (plat::SIZE{60, 20}));

    // The remembered size of the break is the line's, even when a taller
    // glyph joined after it.
    auto* tall = new Block(20, 30);
    flow.reset(Flow(0, {{20, true}}));
    flow->AddChild(tall);
    flow->AddChild(new Block(80, 10));
    flow->Layout(50);
    EXPECT_EQ(flow->lineSizes[0], (plat::SIZE{20, 10}));
    EXPECT_EQ(flow->lineSizes[1], (plat::SIZE{20, 30}));
}

TEST(WrappableBoxTest, WordWiderThanTheFlowBreaksBeforeTheGlyphThatDoesNotFit) {
    std::unique_ptr<WrappableBox> flow(
        Flow(0, {{30, false}, {30, false}, {30, false}, {30, false}, {30, false}}));
    flow->Layout(70);
    EXPECT_EQ(flow->lineEnds, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(Widths(*flow), (std::vector<int>{60, 60, 30}));
    for (const plat::SIZE& s : flow->lineSizes)
        EXPECT_LE(s.cx, flow->availableWidth);

    // Alone on its line, a glyph wider than the flow overflows.
    flow.reset(Flow(0, {{20, false}, {120, false}, {20, false}}));
    flow->Layout(100);
    EXPECT_EQ(flow->lineEnds, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(Widths(*flow), (std::vector<int>{20, 120, 20}));
}

TEST(WrappableBoxTest, EveryGlyphBelongsToExactlyOneLine) {
    std::unique_ptr<WrappableBox> flow(new WrappableBox(0, 0));
    for (int i = 0; i < 200; ++i)
        flow->AddChild(new Block(3 + (i * 7) % 23, 5 + i % 4, i % 5 == 0));
    for (int width : {-5, 0, 1, 17, 40, 100, 10000}) {
        flow->Layout(width);
        ASSERT_EQ(flow->lineEnds.size() + 1, flow->lineSizes.size()) << width;
        std::size_t previous = 0, first = 0;
        for (std::size_t line = 0; line < flow->lineSizes.size(); ++line) {
            const std::size_t last = line < flow->lineEnds.size() ? flow->lineEnds[line] : 199;
            ASSERT_GE(last, first) << width;
            int w = 0, h = 0;
            for (std::size_t i = first; i <= last; ++i) {
                w += flow->children[i]->GetSize().cx;
                h = std::max(h, flow->children[i]->GetSize().cy);
            }
            EXPECT_EQ(flow->lineSizes[line], (plat::SIZE{w, h})) << width << " line " << line;
            previous = last;
            first = last + 1;
        }
        EXPECT_EQ(previous, 199u);
    }
}

TEST(WrappableBoxTest, AlignmentOffsetsAndWidths) {
    struct Case {
        int align, available, glyph;
        int expectedX, expectedWidth;
    };
    const Case cases[] = {
        {WrappableBox::Left, 101, 40, 0, 40},
        {WrappableBox::Center, 101, 40, 30, 101},
        {WrappableBox::Center, 101, 106, -2, 106}, // -5 / 2 truncates toward zero
        {WrappableBox::Right, 101, 40, 61, 101},
        {7, 101, 40, 0, 40}, // unknown alignment places lines as left
    };
    for (const Case& c : cases) {
        std::unique_ptr<WrappableBox> flow(Flow(c.align, {{c.glyph, false}}));
        flow->Layout(c.available);
        plat::RECT rect;
        ASSERT_TRUE(flow->GetGlyphRect(flow->children[0], 0, 0, rect));
        EXPECT_EQ(rect.left, c.expectedX) << c.align << "/" << c.glyph;
        EXPECT_EQ(flow->GetSize().cx, c.expectedWidth) << c.align << "/" << c.glyph;
    }
}

// "a b c" in a flow 50 wide: line 1 is "a b " (50 with its ending space),
// placed by its 45 visible pixels; the sizes still count the space.
TEST(WrappableBoxTest, AlignmentLeavesOutTheSpacesThatEndALine) {
    const struct {
        int align;
        int firstX, secondX;
    } cases[] = {{WrappableBox::Left, 0, 0}, {WrappableBox::Center, 2, 15}, {WrappableBox::Right, 5, 30}};
    for (const auto& c : cases) {
        std::unique_ptr<WrappableBox> flow(new WrappableBox(c.align, 0));
        for (int w : {20, 5, 20, 5, 20}) {
            auto* block = new Block(w, 10, w == 5);
            block->blank = w == 5;
            flow->AddChild(block);
        }
        flow->Layout(50);
        EXPECT_EQ(Widths(*flow), (std::vector<int>{50, 20}));
        plat::RECT first, last;
        ASSERT_TRUE(flow->GetGlyphRect(flow->children[0], 0, 0, first));
        ASSERT_TRUE(flow->GetGlyphRect(flow->children[4], 0, 0, last));
        EXPECT_EQ(first.left, c.firstX) << c.align;
        EXPECT_EQ(last.left, c.secondX) << c.align;
    }
}

TEST(WrappableBoxTest, EmptyAndZeroSizedFlows) {
    WrappableBox empty(0, 0);
    empty.Layout(100);
    EXPECT_TRUE(empty.lineSizes.empty());
    EXPECT_EQ(empty.GetSize(), (plat::SIZE{0, 0}));

    WrappableBox centred(1, 0);
    centred.Layout(100);
    EXPECT_EQ(centred.GetSize(), (plat::SIZE{100, 0}));

    WrappableBox zero(0, 0);
    auto* nothing = new Block(0, 0);
    zero.AddChild(nothing);
    zero.Layout(100);
    EXPECT_EQ(zero.lineSizes.size(), 1u);
    zero.Draw(plat::Hdc(), 0, 0, {-10, -10, 10, 10});
    EXPECT_EQ(zero.GetSize(), (plat::SIZE{0, 0}));
}

TEST(WrappableBoxTest, SizeIsRecomputedAfterEveryLayout) {
    std::unique_ptr<WrappableBox> flow(Flow(0, {{30, true}, {30, true}, {30, true}}));
    flow->Layout(100);
    EXPECT_EQ(flow->GetSize(), (plat::SIZE{90, 10}));
    flow->Layout(40);
    EXPECT_EQ(flow->GetSize(), (plat::SIZE{30, 30}));
}

TEST(WrappableBoxTest, DrawsAndHitsGlyphsInTheirLines) {
    std::unique_ptr<WrappableBox> flow(Flow(WrappableBox::Right, {{20, true}, {20, true}, {20, true}}));
    flow->Layout(50);
    auto* first = static_cast<Block*>(flow->children[0]);
    auto* third = static_cast<Block*>(flow->children[2]);
    flow->Draw(plat::Hdc(), 5, 100, {0, 0, 1000, 1000});
    ASSERT_EQ(first->drawnAt.size(), 1u);
    EXPECT_EQ(first->drawnAt[0], (plat::POINT{15, 100})); // line 1 is 40 wide: 10 in
    ASSERT_EQ(third->drawnAt.size(), 1u);
    EXPECT_EQ(third->drawnAt[0], (plat::POINT{35, 110}));

    EXPECT_EQ(flow->HitTest(5, 100, {35, 110}), third);
    EXPECT_EQ(flow->HitTest(5, 100, {54, 119}), third);
    EXPECT_EQ(flow->HitTest(5, 100, {55, 110}), nullptr); // right edge of the box
    EXPECT_EQ(flow->HitTest(5, 100, {10, 105}), nullptr); // inside the box, left of line 1

    // A clip holding only the second line draws nothing of the first.
    first->drawnAt.clear();
    third->drawnAt.clear();
    flow->Draw(plat::Hdc(), 5, 100, {0, 110, 1000, 120});
    EXPECT_TRUE(first->drawnAt.empty());
    EXPECT_EQ(third->drawnAt.size(), 1u);
}

TEST(LRBoxTest, ColumnsTakeTheirFixedXAsAnAbsolutePosition) {
    Glyph::LRBox row;
    WrappableBox* left = Flow(0, {{30, true}, {30, true}, {30, true}});
    WrappableBox* column = Flow(0, {{30, true}, {30, true}}, 100);
    row.AddChild(left);
    row.AddChild(column);
    row.Layout(236);
    EXPECT_EQ(left->availableWidth, 100);
    EXPECT_EQ(column->availableWidth, 136);
    EXPECT_EQ(row.GetSize(), (plat::SIZE{160, 10}));

    plat::RECT rect;
    ASSERT_TRUE(row.GetGlyphRect(column, 2, 7, rect));
    EXPECT_EQ(rect, (plat::RECT{100, 7, 160, 17})); // not 102: the row's x is not added
    ASSERT_TRUE(row.GetGlyphRect(column->children[1], 2, 7, rect));
    EXPECT_EQ(rect, (plat::RECT{130, 7, 160, 17}));
    EXPECT_EQ(row.HitTest(2, 7, {131, 8}), column->children[1]);

    // A flow with its own column offers the distance to the next column.
    Glyph::LRBox three;
    WrappableBox* a = Flow(0, {}, 20);
    WrappableBox* b = Flow(0, {}, 50);
    WrappableBox* c = Flow(0, {});
    three.AddChild(a);
    three.AddChild(b);
    three.AddChild(c);
    three.Layout(200);
    EXPECT_EQ(a->availableWidth, 30);
    EXPECT_EQ(b->availableWidth, 150); // a column followed by no column: to the row's edge
    EXPECT_EQ(c->availableWidth, 200);

    // A long last column wraps inside the row instead of running past it.
    Glyph::LRBox labelled;
    labelled.AddChild(Flow(0, {{40, true}}));
    WrappableBox* value = Flow(0, {{70, true}, {70, true}, {70, true}}, 64);
    labelled.AddChild(value);
    labelled.Layout(236);
    EXPECT_EQ(value->lineSizes.size(), 2u);
    EXPECT_LE(labelled.GetSize().cx, 236);
}

TEST(LRBoxTest, ColumnIsDrawnAtItsFixedX) {
    Glyph::LRBox row;
    WrappableBox* column = Flow(0, {{10, false}}, 50);
    row.AddChild(column);
    row.Layout(100);
    row.Draw(plat::Hdc(), 2, 0, {0, 0, 200, 200});
    const auto* block = static_cast<Block*>(column->children[0]);
    ASSERT_EQ(block->drawnAt.size(), 1u);
    EXPECT_EQ(block->drawnAt[0].x, 50);
}

TEST(TBBoxTest, StacksChildrenAndHitsOnlyWhatIsThere) {
    Glyph::TBBox root;
    auto* row1 = new Glyph::LRBox();
    WrappableBox* narrow = Flow(0, {{40, false}});
    row1->AddChild(narrow);
    auto* row2 = new Glyph::LRBox();
    WrappableBox* column = Flow(0, {{20, false}}, 100);
    row2->AddChild(column);
    root.AddChild(row1);
    root.AddChild(row2);
    root.Layout(236);
    EXPECT_EQ(root.GetSize(), (plat::SIZE{120, 20}));

    plat::RECT rect;
    ASSERT_TRUE(root.GetGlyphRect(column->children[0], 2, 0, rect));
    EXPECT_EQ(rect, (plat::RECT{100, 10, 120, 20}));
    EXPECT_FALSE(root.GetGlyphRect(&root, 2, 0, rect));

    EXPECT_EQ(root.HitTest(2, 0, {3, 3}), narrow->children[0]);
    EXPECT_EQ(root.HitTest(2, 0, {60, 3}), nullptr);   // right of the first row's text
    EXPECT_EQ(root.HitTest(2, 0, {110, 25}), nullptr); // below the column
}

TEST(TBBoxTest, DrawVisitsOnlyRowsThatReachTheClip) {
    Glyph::TBBox root;
    std::vector<Block*> blocks;
    for (int i = 0; i < 100; ++i) {
        auto* row = new Glyph::LRBox();
        WrappableBox* flow = Flow(0, {{10, false}});
        blocks.push_back(static_cast<Block*>(flow->children[0]));
        row->AddChild(flow);
        root.AddChild(row);
    }
    root.Layout(100);
    root.Draw(plat::Hdc(), 2, -500, {0, 0, 100, 30});
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(blocks[std::size_t(i)]->drawnAt.size(), (i >= 50 && i < 53) ? 1u : 0u) << i;

    // A box only touching the clip at its edge is not drawn at all.
    blocks[0]->drawnAt.clear();
    root.Draw(plat::Hdc(), 2, 0, {0, 1000, 100, 1100});
    root.Draw(plat::Hdc(), 2, 0, {12, 0, 100, 10});
    EXPECT_TRUE(blocks[0]->drawnAt.empty());
}

} // namespace

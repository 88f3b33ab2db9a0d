// How failures reach the user: the system error box, and the content
// engine's reports turned into boxes by the application's reporter.
#include "app/MessageBoxes.h"
#include "app/ShowSystemError.h"
#include "content/Report.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Sync.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(ShowSystemError, ContextBlankLineAndSystemText) {
    testing_support::MessageBoxRecorder boxes;
    ShowSystemError(ERROR_NOT_ENOUGH_MEMORY, u"GlyphWnd::CreateCompatibleDC");
    ShowSystemError(4000, u"Glyphs::CreateCompatibleDC");
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text,
              u"GlyphWnd::CreateCompatibleDC\n\n" + *SystemErrorText(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(boxes.boxes[0].caption, u"Quillora");
    EXPECT_EQ(boxes.boxes[0].flags, 0x10u);
    EXPECT_EQ(boxes.boxes[1].text, u"Glyphs::CreateCompatibleDC\n\n");
}

TEST(ErrorReporting, ContentFailuresBecomeTheirBoxes) {
    WireErrorReporting();
    testing_support::MessageBoxRecorder boxes;
    content::ReportFailure({content::Failure::Picture, 0, u"Couldn't read JPEG image from database.\n\nx"});
    content::ReportFailure(
        {content::Failure::SystemCall, ERROR_NOT_ENOUGH_MEMORY, u"Glyphs::CreateCompatibleDC"});
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, u"Couldn't read JPEG image from database.\n\nx");
    EXPECT_EQ(boxes.boxes[0].caption, u"Quillora");
    EXPECT_EQ(boxes.boxes[0].flags, 0x30u);
    EXPECT_EQ(boxes.boxes[1].text,
              u"Glyphs::CreateCompatibleDC\n\n" + *SystemErrorText(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(boxes.boxes[1].flags, 0x10u);
    content::SetFailureReporter(nullptr);
}

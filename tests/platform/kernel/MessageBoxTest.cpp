#include <gtest/gtest.h>

#include "platform/kernel/MessageBox.h"
#include "tests/support/TempDir.h"

using namespace plat;

TEST(MessageBox, DefaultAnswerIsTheDefaultButton) {
    EXPECT_EQ(DefaultMessageBoxAnswer(0x10), IDOK);
    EXPECT_EQ(DefaultMessageBoxAnswer(0x21), IDOK);
    EXPECT_EQ(DefaultMessageBoxAnswer(0x24), IDYES);
    EXPECT_EQ(DefaultMessageBoxAnswer(0x24 | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(DefaultMessageBoxAnswer(0x45), IDRETRY);
}

TEST(MessageBox, PresenterSeesTheBoxAndAnswers) {
    testing_support::MessageBoxRecorder recorder(IDNO);
    EXPECT_EQ(MessageBoxW(Hwnd(), u"Delete?", u"Quillora", 0x24), IDNO);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, u"Delete?");
    EXPECT_EQ(recorder.boxes[0].flags, 0x24u);
}

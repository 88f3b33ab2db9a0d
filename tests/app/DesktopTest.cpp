// The program on a desktop, headless through the real queue: the host
// window's title following the screens, and the screen resized as a desktop
// window is, with every screen laid out again.
#include "platform/gfx/Screen.h"
#include "platform/ui/Display.h"
#include "platform/ui/Window.h"
#include "platform/ui/chrome/MenuBar.h"
#include "platform/ui/chrome/Shell.h"
#include "screens/HomeDlg.h"
#include "screens/IndexDlg.h"
#include "screens/RecordListDlg.h"
#include "tests/app/ProgramFixture.h"

#include <gtest/gtest.h>

using namespace plat;
using programtest::ProgramTest;
using programtest::Subjects;

namespace {

RECT WindowRect(Hwnd h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
}

int Width(Hwnd h) {
    const RECT r = WindowRect(h);
    return r.right - r.left;
}

} // namespace

TEST_F(ProgramTest, TheHostTitleFollowsTheActiveScreen) {
    Start();
    EXPECT_EQ(GetHostTitle(), u"Quillora") << "no database: the program's name alone";
    session.reset();
    Install(Subjects(2, "HL_Harbourton"), "HL_Harbourton.PDB");
    Install(Subjects(2, "HL_Riverside"), "HL_Riverside.PDB");
    Start();
    EXPECT_EQ(GetHostTitle(), u"Harbourton \u2014 Quillora");
    App().ShowIndex();
    Pump();
    ASSERT_NE(App().index, nullptr);
    SetWindowTextW(App().index->m_hWnd, u"Index");
    EXPECT_EQ(GetHostTitle(), u"Index \u2014 Quillora");
    Command(App().index, IDCANCEL);
    EXPECT_EQ(GetHostTitle(), u"Harbourton \u2014 Quillora");
    Command(App().home, res::ID_FIRST_DATABASE + 1);
    EXPECT_EQ(GetHostTitle(), u"Riverside \u2014 Quillora");
}

TEST_F(ProgramTest, EveryScreenIsLaidOutAgainWhenTheScreenIsResized) {
    Install(Subjects(3, "HL_Covered"), "HL_Covered.PDB");
    Start();
    CHomeDlg* home = App().home;
    App().ShowCategory(home->subjects[0]);
    Pump();
    App().ShowIndex();
    Pump();
    ASSERT_NE(App().recordList, nullptr);
    ASSERT_NE(App().index, nullptr);
    CMainDlg* list = App().recordList;
    CIndexDlg* index = App().index;
    const int homeList = Width(home->subjectList.m_hWnd);
    const int recordList = Width(list->recordListCtrl.m_hWnd);
    const int indexList = Width(index->indexList.m_hWnd);
    const RECT listBefore = WindowRect(list->recordListCtrl.m_hWnd);

    ResizeScreen(400, 500);
    Pump();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 400);
    EXPECT_EQ(GetFrame().width, 400);
    EXPECT_EQ(GetFrame().height, 500);
    // Every full-screen screen, shown or hidden, over the new work area.
    const RECT work = GetWorkArea();
    EXPECT_EQ(work.bottom, 500 - GetSystemMetrics(SM_CYMENU));
    for (CBaseDlg* screen :
         {static_cast<CBaseDlg*>(home), static_cast<CBaseDlg*>(list), static_cast<CBaseDlg*>(index)}) {
        const RECT r = WindowRect(screen->m_hWnd);
        EXPECT_EQ(r.left, work.left);
        EXPECT_EQ(r.top, work.top);
        EXPECT_EQ(r.right, work.right);
        EXPECT_EQ(r.bottom, work.bottom);
        const RECT bar = WindowRect(screen->menuBar);
        EXPECT_EQ(bar.top, work.bottom);
        EXPECT_EQ(bar.right, 400);
    }
    EXPECT_EQ(Width(GetTitleBarWindow()), 400);
    // Each screen moved its own controls by the change, as on a device that rotates.
    EXPECT_EQ(Width(home->subjectList.m_hWnd), homeList + 160);
    EXPECT_EQ(Width(list->recordListCtrl.m_hWnd), recordList + 160);
    EXPECT_EQ(Width(index->indexList.m_hWnd), indexList + 160);
    EXPECT_EQ(WindowRect(list->recordListCtrl.m_hWnd).bottom, listBefore.bottom + 180);

    // Smaller than the screens were drawn for: held at 240 x 320 (96 dpi here).
    ResizeScreen(100, 100);
    Pump();
    EXPECT_EQ(GetFrame().width, 240);
    EXPECT_EQ(GetFrame().height, 320);
    EXPECT_EQ(Width(home->subjectList.m_hWnd), homeList);
    EXPECT_EQ(MinimumScreen(192).width, 480);
    EXPECT_EQ(MinimumScreen(192).height, 640);
}

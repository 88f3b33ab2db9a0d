// The whole program on a headless device of 240x320 at 96 dpi, with its
// folders and settings in a temporary folder: databases are written there
// with authoring/, the program is started as the tool starts it, and the
// test drives it through the real queue. Deleted databases go to the
// process's own trash (TrashSandbox.h).
#pragma once

#include "app/BaseDlg.h"
#include "app/HeadlessSession.h"
#include "app/ViewerApp.h"
#include "authoring/Images.h"
#include "authoring/PdbWriter.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Menu.h"
#include "platform/ui/chrome/MenuBar.h"
#include "tests/app/ProgramDatabases.h"
#include "tests/platform/ui/UiFixture.h"
#include "tests/support/TrashSandbox.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace programtest {

class ProgramTest : public uitest::UiTest {
protected:
    ProgramTest()
        : config("XDG_CONFIG_HOME", (dir.path() / "config").string()),
          data("XDG_DATA_HOME", (dir.path() / "data").string()),
          runtime("XDG_RUNTIME_DIR", (dir.path() / "run").string()),
          programFiles("QUILLORA_PROGRAM_FILES", (dir.path() / "pf").string()),
          documents("QUILLORA_DOCUMENTS", std::string()),
          shared("XDG_DATA_DIRS", (dir.path() / "shared").string()),
          media("QUILLORA_MEDIA_DIRS", (dir.path() / "media").string()) {
        std::filesystem::create_directories(dir.path() / "pf" / "Kestrelon");
        std::filesystem::create_directories(dir.path() / "media");
        testing_support::UseTrashSandbox();
    }
    void TearDown() override {
        session.reset();
        loop.reset();
        SetScreenMakers(ProgramScreenMakers());
        SetMenuCommandHandlers({});
        CPdbFile::SetFileRemover({});
        UiTest::TearDown();
    }

    // Writes a database where discovery finds it and returns its path.
    std::u16string Install(const authoring::PdbFile& db, const std::string& file) {
        const std::filesystem::path p = dir.path() / "pf" / "Kestrelon" / file;
        EXPECT_TRUE(db.WriteTo(p.string()));
        return plat::Utf8ToUtf16Lenient(p.string());
    }

    void Start(const std::optional<std::u16string>& file = std::nullopt) {
        loop = std::make_unique<plat::CMessageLoop>();
        session = std::make_unique<CHeadlessSession>(*loop, file);
        ASSERT_TRUE(session->Started());
        plat::backends::PumpUntilIdle();
    }
    CViewerApp& App() { return session->App(); }

    static void Pump() { plat::backends::PumpUntilIdle(); }
    // Runs the program's own loop (with its message filters) until `act`
    // and everything it caused are done.
    void Drive(std::function<void()> act) {
        display->Then(std::move(act));
        display->Then([] { plat::PostQuitMessage(0); });
        loop->Run();
    }
    static void Command(CBaseDlg* screen, plat::UINT command) {
        ASSERT_NE(screen, nullptr);
        plat::PostMessageW(screen->m_hWnd, plat::WM_COMMAND, command, 0);
        Pump();
    }
    static bool Visible(plat::Hwnd h) { return plat::IsWindowVisible(h) != plat::FALSE; }
    // Runs `step` the next time the program is idle (inside the modal loop
    // of a dialog that a command opened), on the window active then.
    void WhenIdle(std::function<void(plat::Hwnd active)> step) {
        display->Then([step = std::move(step)] { step(plat::GetActiveWindow()); });
    }

    // The state of an item of the "Menu" drop-down of a screen.
    static bool MenuItemGrey(CBaseDlg& screen, plat::UINT command) {
        const plat::Hmenu menu(std::uint32_t(
            plat::SendMessageW(screen.menuBar, plat::SHCMBM_GETSUBMENU, 0, res::ID_MENU_BUTTON)));
        return (plat::GetMenuState(menu, command, plat::MF_BYCOMMAND) & plat::MF_GRAYED) != 0;
    }
    static plat::BYTE ButtonState(CBaseDlg& screen, plat::UINT command) {
        plat::TBBUTTONINFOW info;
        info.dwMask = plat::TBIF_STATE;
        plat::SendMessageW(screen.menuBar, plat::TB_GETBUTTONINFO, command, plat::LPARAM(&info));
        return info.fsState;
    }

    testing_support::TempDir dir;
    testing_support::ScopedEnv config, data, runtime, programFiles, documents, shared, media;
    std::unique_ptr<plat::CMessageLoop> loop;
    std::unique_ptr<CHeadlessSession> session;
};

} // namespace programtest

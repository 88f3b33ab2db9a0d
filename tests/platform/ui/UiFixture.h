// A headless device of 240x320 at 96 dpi with no windows, for tests that
// drive windows through the real queue.
#pragma once

#include "platform/backends/HeadlessDisplay.h"
#include "platform/gfx/Screen.h"
#include "platform/ui/Display.h"
#include "platform/ui/Window.h"
#include "tests/support/TempDir.h"
#include "tests/support/fonts/TestFonts.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace uitest {

// One logged message: which window, which message, its parameters.
struct Logged {
    plat::Hwnd hwnd;
    plat::UINT message;
    plat::WPARAM wParam;
    plat::LPARAM lParam;
};

// A window class whose procedure logs every message and can be told how to
// answer some of them.
struct Recorder {
    static std::vector<Logged>& Log() {
        static std::vector<Logged> log;
        return log;
    }
    static std::function<bool(plat::Hwnd, plat::UINT, plat::WPARAM, plat::LPARAM, plat::LRESULT&)>& Hook() {
        static std::function<bool(plat::Hwnd, plat::UINT, plat::WPARAM, plat::LPARAM, plat::LRESULT&)> hook;
        return hook;
    }
    static plat::LRESULT Proc(plat::Hwnd h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) {
        Log().push_back({h, m, w, l});
        plat::LRESULT r = 0;
        if (Hook() && Hook()(h, m, w, l, r))
            return r;
        return plat::DefWindowProcW(h, m, w, l);
    }
    static void Register() {
        static bool done = [] {
            plat::WNDCLASSW wc;
            wc.style = 0x000B;
            wc.lpfnWndProc = &Proc;
            wc.hbrBackground = plat::COLOR_WINDOW + 1;
            wc.lpszClassName = u"TestRecorder";
            plat::RegisterClassW(&wc);
            plat::WNDCLASSW st = wc;
            st.lpszClassName = u"STATIC"; // stands in for the real static control
            plat::RegisterClassW(&st);
            return true;
        }();
        (void)done;
        Log().clear();
        Hook() = nullptr;
    }
    static std::vector<plat::UINT> MessagesFor(plat::Hwnd h) {
        std::vector<plat::UINT> out;
        for (const auto& l : Log())
            if (l.hwnd == h)
                out.push_back(l.message);
        return out;
    }
    static int Count(plat::Hwnd h, plat::UINT message) {
        int n = 0;
        for (const auto& l : Log())
            n += (l.hwnd == h && l.message == message);
        return n;
    }
};

class UiTest : public ::testing::Test {
protected:
    UiTest() : screen("QUILLORA_SCREEN", std::string("240x320@96")) {}
    void SetUp() override {
        testing_support::UseTestFonts();
        plat::ReloadScreenProfile();
        plat::ResetWindowSystem();
        display = &plat::backends::InstallHeadless();
        display->SetStarveLimit(200);
    }
    void TearDown() override {
        Recorder::Hook() = nullptr; // it may capture the finished test's locals
        plat::ResetWindowSystem();
    }

    testing_support::ScopedEnv screen;
    plat::backends::HeadlessDisplay* display = nullptr;
};

inline plat::Hwnd TopLevel(int x, int y, int w, int h, plat::Hwnd owner = {}, plat::DWORD style = 0) {
    return plat::CreateWindowExW(0, u"TestRecorder", u"", plat::WS_POPUP | style, x, y, w, h, owner, {}, {},
                                 nullptr);
}

inline plat::Hwnd Child(plat::Hwnd parent, int id, int x, int y, int w, int h, plat::DWORD style = 0,
                        const char16_t* cls = u"TestRecorder") {
    return plat::CreateWindowExW(0, cls, u"", plat::WS_CHILD | plat::WS_VISIBLE | style, x, y, w, h, parent,
                                 plat::Hmenu(std::uint32_t(id)), {}, nullptr);
}

} // namespace uitest

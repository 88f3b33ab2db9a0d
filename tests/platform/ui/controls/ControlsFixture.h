// The headless device of the UI tests with the built-in control classes
// registered (before the recorder's stand-in static, so the real one wins),
// and the tool's dump of a window parsed back.
#pragma once

#include "platform/ui/controls/CommonControls.h"
#include "tests/platform/ui/UiFixture.h"

#include <nlohmann/json.hpp>
#include <string>

namespace uitest {

class ControlsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        plat::RegisterControlClasses();
        Recorder::Register();
    }
};

inline nlohmann::json Describe(plat::Hwnd hwnd) {
    std::string extra;
    plat::SendMessageW(hwnd, plat::WM_PLAT_DESCRIBE, 0, plat::LPARAM(&extra));
    return nlohmann::json::parse("{" + (extra.empty() ? std::string() : extra.substr(1)) + "}");
}

// Messages of a kind that reached a window, in order.
inline std::vector<Logged> Received(plat::Hwnd hwnd, plat::UINT message) {
    std::vector<Logged> out;
    for (const Logged& l : Recorder::Log())
        if (l.hwnd == hwnd && l.message == message)
            out.push_back(l);
    return out;
}

} // namespace uitest

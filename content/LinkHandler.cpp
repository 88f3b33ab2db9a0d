#include "content/LinkHandler.h"

#include "content/PhoneInfo.h"
#include "platform/desktop/Launcher.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "resources/StringTable.h"

#include <string>

namespace Glyph {

namespace {

void Warn(plat::UINT text) {
    plat::MessageBoxW(plat::Hwnd(), res::LoadString(text), res::LoadString(res::IDS_APP_NAME),
                      plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

} // namespace

void LinkHandler::Dial(const PhoneInfo& info) {
    std::u16string address = u"tel:";
    address += info.number;
    // Held to the buffer of the other commands, as one more address.
    if (address.size() >= kCommandBuffer) {
        Warn(res::IDS_LINK_TOO_LONG);
        return;
    }
    const int result = plat::OpenAddress(address);
    if (result == 0)
        return;
    if (result == int(plat::ERROR_LAUNCH_REFUSED)) {
        Warn(res::IDS_LINK_REFUSED);
        return;
    }
    plat::MessageBoxW(plat::Hwnd(), plat::FormatText(res::LoadString(res::IDS_TAPI_ERROR), result),
                      res::LoadString(res::IDS_APP_NAME), plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

void LinkHandler::OpenWebAddress(std::u16string_view text) {
    OpenCommand(u"http://", text);
}

void LinkHandler::SendEmail(std::u16string_view text) {
    OpenCommand(u"mailto:", text);
}

void LinkHandler::OpenCommand(std::u16string_view prefix, std::u16string_view text) {
    std::u16string command(prefix);
    command += text;
    // Cutting the address to the buffer would open a different one.
    if (command.size() >= kCommandBuffer) {
        Warn(res::IDS_LINK_TOO_LONG);
        return;
    }
    // Other failures of the opener are not reported; a refusal is ours.
    if (plat::OpenAddress(command) == int(plat::ERROR_LAUNCH_REFUSED))
        Warn(res::IDS_LINK_REFUSED);
}

} // namespace Glyph

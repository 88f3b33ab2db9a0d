#include "content/LinkHandler.h"

#include "content/PhoneInfo.h"
#include "platform/desktop/Launcher.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "resources/StringTable.h"

#include <string>

namespace Glyph {

void LinkHandler::Dial(const PhoneInfo& info) {
    std::u16string address = u"tel:";
    address += info.number;
    const int result = plat::OpenAddress(address);
    if (result == 0)
        return;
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
        plat::MessageBoxW(plat::Hwnd(), res::LoadString(res::IDS_LINK_TOO_LONG),
                          res::LoadString(res::IDS_APP_NAME), plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return;
    }
    plat::OpenAddress(command);
}

} // namespace Glyph

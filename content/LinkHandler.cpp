#include "content/LinkHandler.h"

#include "content/PhoneInfo.h"
#include "platform/desktop/Launcher.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "resources/StringTable.h"

namespace Glyph {

std::u16string LinkHandler::CommandText(OutwardLink kind, std::u16string_view text) {
    std::u16string command = kind == OutwardLink::Phone ? u"tel:"
                             : kind == OutwardLink::Web ? u"http://"
                                                        : u"mailto:";
    command += text;
    return command;
}

bool LinkHandler::FitsCommandBuffer(OutwardLink kind, std::u16string_view command) {
    return kind == OutwardLink::Phone || command.size() < kCommandBuffer;
}

std::string LinkHandler::OpenedAddress(OutwardLink kind, std::u16string_view text) {
    const std::u16string command = CommandText(kind, text);
    if (!FitsCommandBuffer(kind, command))
        return {};
    return plat::CheckAddress(command);
}

void LinkHandler::Dial(const PhoneInfo& info) {
    const int result = plat::OpenAddress(CommandText(OutwardLink::Phone, info.number));
    if (result == 0)
        return;
    plat::MessageBoxW(plat::Hwnd(), plat::FormatText(res::LoadString(res::IDS_TAPI_ERROR), result),
                      res::LoadString(res::IDS_APP_NAME), plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

void LinkHandler::OpenWebAddress(std::u16string_view text) {
    OpenCommand(OutwardLink::Web, text);
}

void LinkHandler::SendEmail(std::u16string_view text) {
    OpenCommand(OutwardLink::Email, text);
}

void LinkHandler::OpenCommand(OutwardLink kind, std::u16string_view text) {
    const std::u16string command = CommandText(kind, text);
    // Cutting the address to the buffer would open a different one.
    if (!FitsCommandBuffer(kind, command)) {
        plat::MessageBoxW(plat::Hwnd(), res::LoadString(res::IDS_LINK_TOO_LONG),
                          res::LoadString(res::IDS_APP_NAME), plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return;
    }
    plat::OpenAddress(command);
}

} // namespace Glyph

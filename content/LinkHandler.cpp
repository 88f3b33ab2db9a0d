#include "content/LinkHandler.h"

#include "content/PhoneInfo.h"
#include "platform/desktop/Launcher.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "resources/StringTable.h"

namespace Glyph {

namespace {

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The length of the scheme the text starts with, colon included, or 0:
// ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":".
std::size_t SchemeLength(std::u16string_view text) {
    if (text.empty() || !IsAsciiLetter(text[0]))
        return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u':')
            return i + 1;
        if (!IsAsciiLetter(c) && !IsDigit(c) && c != u'+' && c != u'-' && c != u'.')
            return 0;
    }
    return 0;
}

// "harbourton.example:8080/menu" reads as a scheme by the grammar, but it is
// a host with its port, as a browser's address bar takes it.
bool IsHostAndPort(std::u16string_view text, std::size_t schemeLength) {
    std::size_t i = schemeLength;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return i > schemeLength && (i == text.size() || text[i] == u'/' || text[i] == u'?' || text[i] == u'#');
}

bool StartsWithMailto(std::u16string_view text) {
    constexpr std::u16string_view kMailto = u"mailto:";
    if (text.size() < kMailto.size())
        return false;
    for (std::size_t i = 0; i < kMailto.size(); ++i) {
        const char16_t c = text[i];
        if ((c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c) != kMailto[i])
            return false;
    }
    return true;
}

void Warn(plat::UINT text) {
    plat::MessageBoxW(plat::Hwnd(), res::LoadString(text), res::LoadString(res::IDS_APP_NAME),
                      plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

} // namespace

std::u16string LinkHandler::CommandText(OutwardLink kind, std::u16string_view text) {
    std::u16string command;
    if (kind == OutwardLink::Phone) {
        command = u"tel:";
    } else if (kind == OutwardLink::Web) {
        const std::size_t scheme = SchemeLength(text);
        if (scheme == 0 || IsHostAndPort(text, scheme))
            command = u"http://";
    } else if (!StartsWithMailto(text)) {
        command = u"mailto:";
    }
    command += text;
    return command;
}

bool LinkHandler::FitsCommandBuffer(OutwardLink, std::u16string_view command) {
    // A telephone address is held to it too, as one more command.
    return command.size() < kCommandBuffer;
}

std::string LinkHandler::OpenedAddress(OutwardLink kind, std::u16string_view text) {
    const std::u16string command = CommandText(kind, text);
    if (!FitsCommandBuffer(kind, command))
        return {};
    return plat::CheckAddress(command);
}

void LinkHandler::Dial(const PhoneInfo& info) {
    const std::u16string address = CommandText(OutwardLink::Phone, info.number);
    if (!FitsCommandBuffer(OutwardLink::Phone, address)) {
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
    OpenCommand(OutwardLink::Web, text);
}

void LinkHandler::SendEmail(std::u16string_view text) {
    OpenCommand(OutwardLink::Email, text);
}

void LinkHandler::OpenCommand(OutwardLink kind, std::u16string_view text) {
    const std::u16string command = CommandText(kind, text);
    // Cutting the address to the buffer would open a different one.
    if (!FitsCommandBuffer(kind, command)) {
        Warn(res::IDS_LINK_TOO_LONG);
        return;
    }
    // Other failures of the opener are not reported; a refusal is ours.
    if (plat::OpenAddress(command) == int(plat::ERROR_LAUNCH_REFUSED))
        Warn(res::IDS_LINK_REFUSED);
}

} // namespace Glyph

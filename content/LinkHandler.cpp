#include "content/LinkHandler.h"

#include "content/PhoneInfo.h"
#include "platform/desktop/Launcher.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "resources/StringTable.h"

#include <string>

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

} // namespace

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
    const std::size_t scheme = SchemeLength(text);
    OpenCommand(scheme == 0 || IsHostAndPort(text, scheme) ? u"http://" : u"", text);
}

void LinkHandler::SendEmail(std::u16string_view text) {
    OpenCommand(StartsWithMailto(text) ? u"" : u"mailto:", text);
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

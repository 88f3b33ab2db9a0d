// How links act. The three actions that leave the program are done here,
// through the desktop's opener (a "tel:", "http://" or "mailto:" address);
// the navigation actions belong to the screens that show content.
//
// The address an outward link opens is decided by OpenedAddress alone (its
// prefix, the buffer limit, the desktop's checks); the handler and the
// site export both ask it, so the rule lives in one place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class PhoneInfo;

namespace Glyph {

// The three links that leave the program.
enum class OutwardLink { Phone, Web, Email };

class LinkHandler {
public:
    // The command texts were built in a buffer of this many units, the
    // terminator included; a longer one is not opened.
    static constexpr std::size_t kCommandBuffer = 260;

    // The address a link hands on before the desktop's checks: the scheme
    // prefix and the text (for a phone, its dialling characters). The
    // prefix is added also when the text has a scheme.
    static std::u16string CommandText(OutwardLink kind, std::u16string_view text);
    // Web and e-mail commands were built in the buffer; a number was not.
    static bool FitsCommandBuffer(OutwardLink kind, std::u16string_view command);
    // What the desktop's opener is given for the link (UTF-8), or empty
    // when the viewer opens nothing: too long for the buffer, or refused by
    // the desktop's checks.
    static std::string OpenedAddress(OutwardLink kind, std::u16string_view text);

    virtual ~LinkHandler() = default;

    // Places the call; a failure shows the telephony error box with its code.
    virtual void Dial(const PhoneInfo& info);
    // Opens the web address of the text; failures are not reported.
    virtual void OpenWebAddress(std::u16string_view text);
    // Opens the e-mail address of the text; failures are not reported.
    virtual void SendEmail(std::u16string_view text);

    virtual void ShowFootnote(std::uint32_t record) = 0;
    virtual void JumpToRecord(std::uint32_t record) = 0;
    virtual void JumpToCategory(std::uint32_t record) = 0;

private:
    void OpenCommand(OutwardLink kind, std::u16string_view text);
};

} // namespace Glyph

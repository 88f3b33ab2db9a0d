// How links act. The three actions that leave the program are done here,
// through the desktop's opener (a "tel:", "http://" or "mailto:" address);
// the navigation actions belong to the screens that show content.
#pragma once

#include <cstdint>
#include <string_view>

class PhoneInfo;

namespace Glyph {

class LinkHandler {
public:
    // The command texts were built in a buffer of this many units, the
    // terminator included; a longer one is not opened.
    static constexpr std::size_t kCommandBuffer = 260;

    virtual ~LinkHandler() = default;

    // Places the call; a failure shows the telephony error box with its code.
    // An address too long for the buffer or refused by the desktop's checks
    // (plat::CheckAddress) says so instead, for all three actions.
    virtual void Dial(const PhoneInfo& info);
    // Opens "http://" + text (the prefix is added also when the text has a
    // scheme); other failures are not reported.
    virtual void OpenWebAddress(std::u16string_view text);
    // Opens "mailto:" + text; other failures are not reported.
    virtual void SendEmail(std::u16string_view text);

    virtual void ShowFootnote(std::uint32_t record) = 0;
    virtual void JumpToRecord(std::uint32_t record) = 0;
    virtual void JumpToCategory(std::uint32_t record) = 0;

private:
    void OpenCommand(std::u16string_view prefix, std::u16string_view text);
};

} // namespace Glyph

// How links act. The three actions that leave the program are done here,
// through the desktop's opener (a "tel:", web or "mailto:" address, which
// the opener checks again); the navigation actions belong to the screens
// that show content.
//
// What is opened is the text the user confirmed, with a prefix only where
// the text has no scheme of its own, never a second one. The address an
// outward link opens is decided by OpenedAddress alone (its prefix, the
// buffer limit, the desktop's checks); the handler and the site export both
// ask it, so the rule lives in one place.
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
    // prefix and the text (for a phone, its dialling characters). A web or
    // e-mail text with a scheme of its own gets no second one.
    static std::u16string CommandText(OutwardLink kind, std::u16string_view text);
    // Every command, a telephone address as one more, was built in the buffer.
    static bool FitsCommandBuffer(OutwardLink kind, std::u16string_view command);
    // What the desktop's opener is given for the link (UTF-8), or empty
    // when the viewer opens nothing: too long for the buffer, or refused by
    // the desktop's checks.
    static std::string OpenedAddress(OutwardLink kind, std::u16string_view text);

    virtual ~LinkHandler() = default;

    // Places the call; a failure shows the telephony error box with its code.
    // An address too long for the buffer or refused by the desktop's checks
    // (plat::CheckAddress) says so instead, for all three actions.
    virtual void Dial(const PhoneInfo& info);
    // Opens the text as it stands when it starts with a scheme (a letter,
    // then letters, digits, '+', '-' or '.', then ':', in any letter case),
    // else "http://" + text; "host:8080/..." is a host with its port, not a
    // scheme. A scheme the opener does not take is not opened. A refused
    // address is told; other failures are not reported.
    virtual void OpenWebAddress(std::u16string_view text);
    // Opens the text as it stands when it starts with "mailto:" in any
    // letter case, else "mailto:" + text; a refused address is told, other
    // failures are not reported.
    virtual void SendEmail(std::u16string_view text);

    virtual void ShowFootnote(std::uint32_t record) = 0;
    virtual void JumpToRecord(std::uint32_t record) = 0;
    virtual void JumpToCategory(std::uint32_t record) = 0;

private:
    void OpenCommand(OutwardLink kind, std::u16string_view text);
};

// Links of content shown where there is nothing to navigate to (the
// command-line tool, benchmarks, fuzzing): the navigation actions do nothing.
class NoNavigation : public LinkHandler {
public:
    void ShowFootnote(std::uint32_t) override {}
    void JumpToRecord(std::uint32_t) override {}
    void JumpToCategory(std::uint32_t) override {}
};

} // namespace Glyph

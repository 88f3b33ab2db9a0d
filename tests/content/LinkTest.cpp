// Links: confirmations with their exact texts, what each action hands to the
// desktop, the dialling characters, the buffer limit and navigation.
#include "content/Link.h"

#include "content/PhoneInfo.h"
#include "platform/desktop/Launcher.h"
#include "tests/content/GlyphTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using content_test::Navigation;
using content_test::RecordingHandler;
using testing_support::MessageBoxRecorder;

// Records every launch instead of starting the opener.
class LaunchRecorder {
public:
    explicit LaunchRecorder(int result = 0) {
        previous = plat::SetLaunchFunction([this, result](const std::vector<std::string>& argv) {
            launches.push_back(argv.at(1));
            return result;
        });
    }
    ~LaunchRecorder() { plat::SetLaunchFunction(previous); }

    std::vector<std::string> launches;

private:
    plat::LaunchFunction previous;
};

constexpr plat::UINT kQuestion = plat::MB_YESNO | plat::MB_ICONQUESTION;

TEST(LinkTest, PhoneLinkAsksWithTitleAndNumberThenDialsTheDiallingCharacters) {
    RecordingHandler handler;
    Glyph::PhoneLink link(&handler, u"(555) 010-0199 ext. 2", u"Harbour Cafe");
    LaunchRecorder launcher;
    MessageBoxRecorder boxes(plat::IDYES);
    link.Activate();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, u"Would you like to call:\nHarbour Cafe\n(555) 010-0199 ext. 2");
    EXPECT_EQ(boxes.boxes[0].caption, u"Quillora");
    EXPECT_EQ(boxes.boxes[0].flags, kQuestion);
    EXPECT_EQ(launcher.launches, (std::vector<std::string>{"tel:(555) 010-0199 . 2"}));
}

TEST(LinkTest, DialFailureShowsTheTelephonyErrorWithItsCode) {
    RecordingHandler handler;
    Glyph::PhoneLink link(&handler, u"HARBOUR", u"Ferry");
    LaunchRecorder launcher(2);
    MessageBoxRecorder boxes(plat::IDYES);
    link.Activate();
    EXPECT_EQ(launcher.launches, (std::vector<std::string>{"tel:"}));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, u"The system has return a TAPI error.\nerror = (0x2)");
    EXPECT_EQ(boxes.boxes[1].flags, plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

TEST(LinkTest, PhoneInfoKeepsOnlyDiallingCharacters) {
    const PhoneInfo info(u"+1 (555) 010/0199, ext.2 #*", u"Name");
    EXPECT_EQ(info.number, u"+1 (555) 0100199 .2 ");
    EXPECT_EQ(info.name, u"Name");
    EXPECT_EQ(PhoneInfo(u"HARBOUR", u"").number, u"");
}

TEST(LinkTest, WebAndEmailAddressesAreConfirmedThenPrefixedWhenTheyHaveNoScheme) {
    struct Case {
        bool web;
        std::u16string text;
        std::u16string question;
        std::vector<std::string> launched;
    };
    const Case cases[] = {
        {true, u"harbourton.example", u"Go OnLine to:\nharbourton.example", {"http://harbourton.example"}},
        {true,
         u"http://harbourton.example",
         u"Go OnLine to:\nhttp://harbourton.example",
         {"http://harbourton.example"}},
        {true, u"https://x.example", u"Go OnLine to:\nhttps://x.example", {"https://x.example"}},
        {true,
         u"HTTPS://X.example/Ferry",
         u"Go OnLine to:\nHTTPS://X.example/Ferry",
         {"HTTPS://X.example/Ferry"}},
        // A host and its port is no scheme; a scheme the opener refuses is not
        // made into a web address.
        {true,
         u"harbourton.example:8080/menu",
         u"Go OnLine to:\nharbourton.example:8080/menu",
         {"http://harbourton.example:8080/menu"}},
        {true, u"localhost:8080", u"Go OnLine to:\nlocalhost:8080", {"http://localhost:8080"}},
        {true, u"ftp://files.example", u"Go OnLine to:\nftp://files.example", {}},
        {true, u"x.example/a:b", u"Go OnLine to:\nx.example/a:b", {"http://x.example/a:b"}},
        {false,
         u"info@harbourton.example",
         u"Would you like to send an email to:\n'info@harbourton.example'",
         {"mailto:info@harbourton.example"}},
        {false, u"mailto:a@b", u"Would you like to send an email to:\n'mailto:a@b'", {"mailto:a@b"}},
        {false, u"MailTo:a@b", u"Would you like to send an email to:\n'MailTo:a@b'", {"MailTo:a@b"}},
        {false,
         u"a@b.example?attach=/home/u/.ssh/id_rsa",
         u"Would you like to send an email to:\n'a@b.example?attach=/home/u/.ssh/id_rsa'",
         {"mailto:a@b.example"}},
        {false, u"-oProxyCommand=x", u"Would you like to send an email to:\n'-oProxyCommand=x'", {}},
        // What the user agreed to is what the opener gets, in UTF-8.
        {true, u"caf\u00e9.example", u"Go OnLine to:\ncaf\u00e9.example", {"http://caf\xC3\xA9.example"}},
        {false,
         u"j\u00fcrgen@example.org",
         u"Would you like to send an email to:\n'j\u00fcrgen@example.org'",
         {"mailto:j\xC3\xBCrgen@example.org"}},
        {true, u"moc.\u202Eexample", u"Go OnLine to:\nmoc.\u202Eexample", {}},
    };
    for (const Case& c : cases) {
        RecordingHandler handler;
        LaunchRecorder launcher;
        MessageBoxRecorder boxes(plat::IDYES);
        if (c.web)
            Glyph::URLLink(&handler, c.text).Activate();
        else
            Glyph::EmailLink(&handler, c.text).Activate();
        ASSERT_EQ(boxes.boxes.size(), c.launched.empty() ? 2u : 1u);
        EXPECT_EQ(boxes.boxes[0].text, c.question);
        EXPECT_EQ(boxes.boxes[0].flags, kQuestion);
        EXPECT_EQ(launcher.launches, c.launched) << plat::Utf16ToUtf8(c.text);
        // A refused address says so.
        if (c.launched.empty()) {
            EXPECT_EQ(boxes.boxes[1].text, u"This address cannot be opened.");
            EXPECT_EQ(boxes.boxes[1].flags, plat::MB_OK | plat::MB_ICONEXCLAMATION);
        }
    }
}

TEST(LinkTest, AnsweringNoDoesNothing) {
    RecordingHandler handler;
    LaunchRecorder launcher;
    MessageBoxRecorder boxes(plat::IDNO);
    Glyph::PhoneLink(&handler, u"5550100", u"t").Activate();
    Glyph::URLLink(&handler, u"a.example").Activate();
    Glyph::EmailLink(&handler, u"a@b.example").Activate();
    EXPECT_EQ(boxes.boxes.size(), 3u);
    EXPECT_TRUE(launcher.launches.empty());
}

TEST(LinkTest, AddressTooLongForTheBufferIsNotOpened) {
    RecordingHandler handler;
    LaunchRecorder launcher;
    MessageBoxRecorder boxes(plat::IDYES);
    const std::u16string fits(259 - 7, u'a'); // "http://" + text + terminator = 260
    Glyph::URLLink(&handler, fits).Activate();
    EXPECT_EQ(launcher.launches.size(), 1u);
    Glyph::URLLink(&handler, fits + u"a").Activate();
    EXPECT_EQ(launcher.launches.size(), 1u);
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[2].text, u"This address is too long to open.");
    EXPECT_EQ(boxes.boxes[2].flags, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    // A text with its own scheme has the whole buffer.
    const std::u16string withScheme = u"https://" + std::u16string(259 - 8, u'a');
    Glyph::URLLink(&handler, withScheme).Activate();
    EXPECT_EQ(launcher.launches.size(), 2u);
    Glyph::URLLink(&handler, withScheme + u"a").Activate();
    EXPECT_EQ(launcher.launches.size(), 2u);

    // A telephone number is held to the same buffer ("tel:" + number).
    Glyph::PhoneLink(&handler, std::u16string(259 - 4, u'5'), u"Fits").Activate();
    EXPECT_EQ(launcher.launches.size(), 3u);
    Glyph::PhoneLink(&handler, std::u16string(259 - 3, u'5'), u"Too long").Activate();
    EXPECT_EQ(launcher.launches.size(), 3u);
    ASSERT_EQ(boxes.boxes.size(), 9u);
    EXPECT_EQ(boxes.boxes[8].text, u"This address is too long to open.");
}

// The site export names the address a link would open without opening it;
// it must be what activating the link hands on, or nothing when that opens
// nothing.
TEST(LinkTest, OpenedAddressIsWhatActivatingTheLinkLaunches) {
    using Glyph::OutwardLink;
    struct Case {
        OutwardLink kind;
        std::u16string text;
    };
    const Case cases[] = {
        {OutwardLink::Web, u"harbourton.example"},
        {OutwardLink::Web, u"http://harbourton.example"},
        {OutwardLink::Web, u"https://harbourton.example/a?b=c"},
        {OutwardLink::Web, u"-x"},
        {OutwardLink::Web, u"a\nb"},
        {OutwardLink::Web, std::u16string(259 - 7, u'a')},
        {OutwardLink::Web, std::u16string(260 - 7, u'a')},
        {OutwardLink::Email, u"info@harbourton.example"},
        {OutwardLink::Email, u"a@b.example?attach=/etc/passwd"},
        {OutwardLink::Email, u"-oProxyCommand=x"},
        {OutwardLink::Phone, u"(555) 010-0199 ext. 2"},
        {OutwardLink::Phone, u"-5550100"},
        {OutwardLink::Phone, u"HARBOUR"},
        {OutwardLink::Phone, std::u16string(300, u'5')},
    };
    for (const Case& c : cases) {
        RecordingHandler handler;
        LaunchRecorder launcher;
        MessageBoxRecorder boxes(plat::IDYES);
        std::u16string text = c.text;
        if (c.kind == OutwardLink::Phone) {
            Glyph::PhoneLink(&handler, c.text, u"t").Activate();
            text = PhoneInfo(c.text, u"t").number;
        } else if (c.kind == OutwardLink::Web) {
            Glyph::URLLink(&handler, c.text).Activate();
        } else {
            Glyph::EmailLink(&handler, c.text).Activate();
        }
        const std::string opened = Glyph::LinkHandler::OpenedAddress(c.kind, text);
        const std::vector<std::string> expected =
            opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{opened};
        EXPECT_EQ(launcher.launches, expected) << plat::Utf16ToUtf8(c.text);
    }
}

TEST(LinkTest, RecordLinksNavigateWithoutAskingAndEventLinksDoNothing) {
    RecordingHandler handler;
    LaunchRecorder launcher;
    MessageBoxRecorder boxes(plat::IDYES);
    Glyph::LookupLink(&handler, 12).Activate();
    Glyph::JumpRecordLink(&handler, 5).Activate();
    Glyph::JumpCategoryLink(&handler, 2).Activate();
    Glyph::EventLink(&handler).Activate();
    EXPECT_EQ(handler.calls, (std::vector<Navigation>{{"footnote", 12}, {"record", 5}, {"category", 2}}));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(launcher.launches.empty());
}

} // namespace

#include "content/Link.h"

#include "content/LinkHandler.h"
#include "content/PhoneInfo.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "resources/StringTable.h"

namespace Glyph {

namespace {

// The action goes ahead unless the answer is No.
template<class... Args>
bool Confirm(plat::UINT format, const Args&... args) {
    const std::u16string text = plat::FormatText(res::LoadString(format), args...);
    return plat::MessageBoxW(plat::Hwnd(), text, res::LoadString(res::IDS_APP_NAME),
                             plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDNO;
}

} // namespace

void PhoneLink::Activate() {
    if (!Confirm(res::IDS_CONFIRM_CALL, title, number) || !handler)
        return;
    const PhoneInfo info(number, title);
    handler->Dial(info);
}

void URLLink::Activate() {
    if (Confirm(res::IDS_CONFIRM_WEB, address) && handler)
        handler->OpenWebAddress(address);
}

void EmailLink::Activate() {
    if (Confirm(res::IDS_CONFIRM_EMAIL, address) && handler)
        handler->SendEmail(address);
}

void LookupLink::Activate() {
    if (handler)
        handler->ShowFootnote(record);
}

void JumpRecordLink::Activate() {
    if (handler)
        handler->JumpToRecord(record);
}

void JumpCategoryLink::Activate() {
    if (handler)
        handler->JumpToCategory(record);
}

} // namespace Glyph

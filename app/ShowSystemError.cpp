#include "app/ShowSystemError.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/MessageBox.h"
#include "resources/StringTable.h"

#include <string>

namespace {

std::function<plat::Hwnd()>& OwnerSource() {
    static std::function<plat::Hwnd()> source;
    return source;
}

} // namespace

void SetSystemErrorOwner(std::function<plat::Hwnd()> activeWindow) {
    OwnerSource() = std::move(activeWindow);
}

void ShowSystemError(plat::DWORD code, std::u16string_view context) {
    std::u16string text(context);
    text += u"\n\n";
    text += plat::SystemErrorText(code).value_or(u"");
    const plat::Hwnd owner = OwnerSource() ? OwnerSource()() : plat::Hwnd();
    plat::MessageBoxW(owner, text, res::LoadString(res::IDS_APP_NAME), plat::MB_OK | plat::MB_ICONHAND);
}

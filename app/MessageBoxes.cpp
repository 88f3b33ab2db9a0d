#include "app/MessageBoxes.h"

#include "app/ShowSystemError.h"
#include "content/Report.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Window.h"
#include "resources/StringTable.h"

#include <string>

using namespace plat;

int ShowMessage(UINT textId, UINT flags) {
    return MessageBoxW(GetActiveWindow(), res::LoadString(textId), res::LoadString(res::IDS_APP_NAME), flags);
}

int ShowFormattedMessage(UINT formatId, UINT captionId, std::u16string_view argument, UINT flags) {
    const std::u16string text = FormatText(res::LoadString(formatId), argument);
    return MessageBoxW(GetActiveWindow(), text, res::LoadString(captionId), flags);
}

int ShowFormattedMessage(UINT formatId, UINT captionId, std::u16string_view first, std::u16string_view second,
                         UINT flags) {
    const std::u16string text = FormatText(res::LoadString(formatId), first, second);
    return MessageBoxW(GetActiveWindow(), text, res::LoadString(captionId), flags);
}

void WireErrorReporting() {
    SetSystemErrorOwner([] { return GetActiveWindow(); });
    content::SetFailureReporter([](const content::FailureReport& report) {
        if (report.kind == content::Failure::SystemCall)
            ShowSystemError(report.code, report.text);
        else
            MessageBoxW(Hwnd(), report.text, res::LoadString(res::IDS_APP_NAME), MB_ICONEXCLAMATION);
    });
}

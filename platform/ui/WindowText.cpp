// Window text: setting and getting it and its length, through the window's
// own messages.
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>

namespace plat {

using ui::S;

BOOL SetWindowTextW(Hwnd hwnd, std::u16string_view text) {
    if (!S().FindOrFail(hwnd))
        return FALSE;
    const std::u16string copy(text);
    return ui::Send(hwnd, WM_SETTEXT, 0, LPARAM(copy.c_str())) ? TRUE : FALSE;
}

int GetWindowTextW(Hwnd hwnd, char16_t* buffer, int maxCount) {
    if (!S().FindOrFail(hwnd) || !buffer || maxCount <= 0)
        return 0;
    return int(ui::Send(hwnd, WM_GETTEXT, WPARAM(maxCount), LPARAM(buffer)));
}

std::u16string GetWindowTextW(Hwnd hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    if (length <= 0)
        return std::u16string();
    std::u16string text(std::size_t(length) + 1, u'\0');
    const int got = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(std::size_t(std::max(0, got)));
    return text;
}

int GetWindowTextLengthW(Hwnd hwnd) {
    if (!S().FindOrFail(hwnd))
        return 0;
    return int(ui::Send(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

} // namespace plat

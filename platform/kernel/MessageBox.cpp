#include "platform/kernel/MessageBox.h"

#include "platform/kernel/Unicode.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace plat {

namespace {

std::mutex presenterLock;
MessageBoxPresenter& Presenter() {
    static MessageBoxPresenter presenter;
    return presenter;
}

} // namespace

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    std::lock_guard guard(presenterLock);
    std::swap(Presenter(), presenter);
    return presenter;
}

int DefaultMessageBoxAnswer(UINT flags) {
    static constexpr int kButtons[6][3] = {
        {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    const UINT type = flags & MB_TYPEMASK;
    const UINT def = (flags & MB_DEFMASK) >> 8;
    if (type > 5)
        return IDOK;
    return kButtons[type][def > 2 ? 0 : def];
}

int PrintMessageBox(const MessageBoxRequest& request) {
    const int answer = DefaultMessageBoxAnswer(request.flags);
    std::string text = Utf16ToUtf8(request.text);
    for (auto& c : text) {
        if (c == '\n')
            c = ' ';
    }
    std::fprintf(stderr, "[%s] %s (flags 0x%02x, answered %d)\n", Utf16ToUtf8(request.caption).c_str(),
                 text.c_str(), unsigned(request.flags), answer);
    return answer;
}

int MessageBoxW(Hwnd owner, std::u16string_view text, std::u16string_view caption, UINT flags) {
    MessageBoxPresenter presenter;
    {
        std::lock_guard guard(presenterLock);
        presenter = Presenter();
    }
    const MessageBoxRequest request{owner, text, caption, flags};
    return presenter ? presenter(request) : PrintMessageBox(request);
}

} // namespace plat

#include "platform/ui/Clipboard.h"

#include "platform/ui/Display.h"

namespace plat {

BOOL SetClipboardText(std::u16string_view text) {
    return GetDisplay()->SetClipboardText(text) ? TRUE : FALSE;
}

std::u16string GetClipboardText() {
    return GetDisplay()->GetClipboardText();
}

} // namespace plat

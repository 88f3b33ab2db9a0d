// The clipboard, text only: what a screen copies for the user to paste
// elsewhere on the desktop, and what it may read back. One service; the
// display in use keeps the text (the desktop's clipboard under SDL, memory
// in headless runs, where the tool's dump shows it).
//
// It does not hold pictures or other formats, and it does not notify anyone
// of changes. The text goes out as UTF-8 where the host needs it, so it ends
// at its first NUL there.
#pragma once

#include "platform/Types.h"

#include <string>
#include <string_view>

namespace plat {

// FALSE when the host refused the text.
BOOL SetClipboardText(std::u16string_view text);
// Empty when the clipboard holds no text.
std::u16string GetClipboardText();

} // namespace plat

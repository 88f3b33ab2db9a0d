// The boxes through which every screen talks to the user: a string-table
// text, or a string-table format filled printf-wise (%s takes a UTF-16
// string), owned by the thread's active window. The caption is the
// program's name unless one is given.
#pragma once

#include "platform/Types.h"

#include <string_view>

int ShowMessage(plat::UINT textId, plat::UINT flags);
int ShowFormattedMessage(plat::UINT formatId, plat::UINT captionId, std::u16string_view argument,
                         plat::UINT flags);
int ShowFormattedMessage(plat::UINT formatId, plat::UINT captionId, std::u16string_view first,
                         std::u16string_view second, plat::UINT flags);

// Points the system error box (app/ShowSystemError.h) at the active window
// and installs the content engine's failure reporter: a picture that does
// not decode gets an exclamation box, a refused drawing call the system
// error box.
void WireErrorReporting();

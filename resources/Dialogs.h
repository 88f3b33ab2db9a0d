// The program's dialog templates, as data (sizes in dialog units).
#pragma once

#include "platform/ui/Dialog.h"

namespace res {

// The template of an IDD_ id, or null.
const plat::DialogTemplate* FindDialogTemplate(plat::UINT id);

} // namespace res

// The program's dialog templates, as data (sizes in dialog units).
#pragma once

#include "platform/ui/Dialog.h"

namespace res {

// The template of a resource id (130, 132-135, 139, 161, 164-166), or null.
const plat::DialogTemplate* FindDialogTemplate(plat::UINT id);

} // namespace res

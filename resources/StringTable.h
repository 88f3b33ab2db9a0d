// The program's string table: every user-visible text by its IDS_ id.
#pragma once

#include "platform/Types.h"
#include "resources/Ids.h"

#include <string_view>

namespace res {

// The text of string id, or an empty view when the table has none.
std::u16string_view LoadString(plat::UINT id);

} // namespace res

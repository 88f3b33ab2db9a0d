// The program's string table: every user-visible text by id.
#pragma once

#include <string_view>

#include "platform/Types.h"

namespace res {

inline constexpr plat::UINT IDS_APP_NAME = 5;
inline constexpr plat::UINT IDS_DBTYPE_FREEWARE = 32828; // types 0..3 follow in order

// The text of string id, or an empty view when the table has none.
std::u16string_view LoadString(plat::UINT id);

} // namespace res

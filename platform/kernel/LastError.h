// The calling thread's last system error, as every failing platform call
// leaves it. Codes are errno values; the few the program names itself keep
// the numbers it was written for (2 for a missing file agrees with ENOENT).
#pragma once

#include <optional>
#include <string>

#include "platform/Types.h"

namespace plat {

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2; // ENOENT
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_NO_MORE_ITEMS = 259;

DWORD GetLastError();
void SetLastError(DWORD code);

// Sets the last error from errno and returns it.
DWORD SetLastErrorFromErrno();

// The system's text for a code, without a trailing line break; none when the
// system has no text for it.
std::optional<std::u16string> SystemErrorText(DWORD code);

} // namespace plat

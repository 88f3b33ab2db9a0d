#include "platform/kernel/LastError.h"

#include "platform/kernel/Unicode.h"

#include <cerrno>
#include <cstring>

namespace plat {

namespace {
thread_local DWORD lastError = 0;
}

DWORD GetLastError() {
    return lastError;
}

void SetLastError(DWORD code) {
    lastError = code;
}

DWORD SetLastErrorFromErrno() {
    lastError = DWORD(errno);
    return lastError;
}

std::optional<std::u16string> SystemErrorText(DWORD code) {
    switch (code) {
    case ERROR_ALREADY_EXISTS:
        return u"Cannot create a file when that file already exists.";
    case ERROR_NO_MORE_ITEMS:
        return u"No more data is available.";
    default:
        break;
    }
    if (code == 0 || code > 4095)
        return std::nullopt;
    char buffer[256];
    // GNU strerror_r returns a pointer that may or may not be the buffer.
    const char* text = strerror_r(int(code), buffer, sizeof buffer);
    if (!text || std::strncmp(text, "Unknown error", 13) == 0)
        return std::nullopt;
    return Utf8ToUtf16Lenient(text);
}

} // namespace plat

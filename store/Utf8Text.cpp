#include "store/Utf8Text.h"

#include "platform/kernel/Unicode.h"

#include <algorithm>

namespace store {

const char16_t* Utf8ToFixedBuffer(std::string_view utf8, FixedTextBuffer& buffer) {
    buffer[0] = 0;
    // More than 255 bytes may still fit (multi-byte characters shrink), but
    // 255 units can never come from more than 255 * 4 bytes.
    if (utf8.size() > (kFixedTextUnits - 1) * 4)
        return buffer;
    const std::u16string text = plat::DatabaseText(utf8);
    if (text.size() >= kFixedTextUnits)
        return buffer;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return buffer;
}

std::u16string Utf8ToGrowing(std::string_view utf8) {
    return plat::DatabaseText(utf8);
}

} // namespace store

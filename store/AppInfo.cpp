#include "store/AppInfo.h"

CAppInfo::CAppInfo(const std::uint8_t* block, store::ByteSpan f) : appInfo(block), file(f) {}

const char16_t* CAppInfo::String(std::size_t fieldOffset, store::FixedTextBuffer& buffer) const {
    const std::size_t start = std::size_t(appInfo - file.data()) + Field(fieldOffset);
    return store::Utf8ToFixedBuffer(store::CStringAt(file, start), buffer);
}

// The AppInfo block of an open database: the database-wide fields at fixed
// offsets. CPdbFile checks at Open that the 40 fixed bytes lie inside the
// file; strings are read up to their NUL or the end of the file, whichever
// comes first. Each string accessor owns a 256-unit buffer that its next call
// overwrites, so they belong to the user-interface thread.
#pragma once

#include "store/BigEndian.h"
#include "store/Utf8Text.h"

#include <cstdint>

class CAppInfo {
public:
    static constexpr std::size_t kFixedSize = 40;

    // `appInfo` is the block's first byte inside `file`, with at least
    // kFixedSize bytes after it.
    CAppInfo(const std::uint8_t* appInfo, store::ByteSpan file);

    std::uint16_t GetFormatVersion() const { return Field(2); }
    std::uint16_t GetDbVersion() const { return Field(4); }
    std::uint16_t GetDbType() const { return Field(6); }
    const char16_t* GetTitleLine1() const { return String(12, titleLine1); }
    const char16_t* GetTitleLine2() const { return String(14, titleLine2); }
    const char16_t* GetAboutText() const { return String(16, aboutText); }
    const char16_t* GetGroupLabel() const { return String(18, groupLabel); }
    std::uint16_t GetGroupOrder() const { return Field(20); }
    std::uint16_t GetTitleImage() const { return Field(24); }
    std::uint16_t GetCoverImage() const { return Field(32); }
    std::uint16_t GetFontTable() const { return Field(38); }

    const std::uint8_t* GetBlock() const { return appInfo; }

private:
    std::uint16_t Field(std::size_t offset) const { return store::ReadU16BE(appInfo + offset); }
    const char16_t* String(std::size_t fieldOffset, store::FixedTextBuffer& buffer) const;

    const std::uint8_t* appInfo;
    store::ByteSpan file;
    mutable store::FixedTextBuffer titleLine1{};
    mutable store::FixedTextBuffer titleLine2{};
    mutable store::FixedTextBuffer aboutText{};
    mutable store::FixedTextBuffer groupLabel{};
};

// The program's own version resource, compiled in: fixed file and product
// versions and one string block, "040904B0" (US English, UTF-16). The
// platform's version calls read it for our executable; any other file has
// no version resource.
#pragma once

#include "platform/Types.h"

#include <optional>
#include <span>
#include <string_view>

namespace res {

struct FixedVersionInfo {
    plat::DWORD fileVersionMS = 0; // major << 16 | minor
    plat::DWORD fileVersionLS = 0; // build << 16 | revision
    plat::DWORD productVersionMS = 0;
    plat::DWORD productVersionLS = 0;
};

struct VersionString {
    std::u16string_view name;
    std::u16string_view value;
};

struct VersionResource {
    FixedVersionInfo fixed;
    plat::WORD language = 0; // the one translation pair
    plat::WORD codePage = 0;
    std::u16string_view block; // "040904B0"
    std::span<const VersionString> strings;
};

const VersionResource& OwnVersionResource();

// The value of name in block (letters of the block and the name in either
// case), or none; of the program's own resource unless another is given.
std::optional<std::u16string_view> FindVersionString(std::u16string_view block, std::u16string_view name);
std::optional<std::u16string_view> FindVersionString(const VersionResource& resource,
                                                     std::u16string_view block, std::u16string_view name);

// A query path as the platform's version call takes it:
// "\StringFileInfo\<block>\<name>"; none for other paths or missing values.
std::optional<std::u16string_view> QueryVersionString(std::u16string_view subBlock);
std::optional<std::u16string_view> QueryVersionString(const VersionResource& resource,
                                                      std::u16string_view subBlock);

} // namespace res

#include "resources/Version.h"

#include "platform/kernel/Unicode.h"
#include "resources/VersionNumbers.h"

namespace res {

namespace {

using version::kText;

static_assert(version::kMajor < 0x10000 && version::kMinor < 0x10000 && version::kPatch < 0x10000 &&
              version::kTweak < 0x10000);
constexpr plat::DWORD kVersionMS = plat::DWORD(version::kMajor << 16 | version::kMinor);
constexpr plat::DWORD kVersionLS = plat::DWORD(version::kPatch << 16 | version::kTweak);

// PrivateBuild and SpecialBuild are left out: they mark builds that are
// neither, and their strings then read empty.
constexpr VersionString kStrings[] = {
    {u"Comments", u"Shows reference databases: city guides, directories and similar products."},
    {u"CompanyName", u"Harborlane"},
    {u"FileDescription", u"Quillora content database viewer"},
    {u"FileVersion", kText},
    {u"InternalName", u"Quillora"},
    {u"LegalCopyright", u"\u00A9 Harborlane.\nAll rights reserved."},
    {u"LegalTrademarks", u"Kestrelon\u00AE and Quillora are trademarks of Harborlane."},
    {u"OriginalFilename", u"Quillora.EXE"},
    {u"ProductName", u"Kestrelon Quillora"},
    {u"ProductVersion", kText},
};

constexpr VersionResource kVersion{
    {kVersionMS, kVersionLS, kVersionMS, kVersionLS}, 0x0409, 0x04B0, u"040904B0", kStrings,
};

} // namespace

const VersionResource& OwnVersionResource() {
    return kVersion;
}

std::optional<std::u16string_view> FindVersionString(const VersionResource& resource,
                                                     std::u16string_view block, std::u16string_view name) {
    if (!plat::EqualsIgnoreCase(block, resource.block))
        return std::nullopt;
    for (const VersionString& s : resource.strings)
        if (plat::EqualsIgnoreCase(s.name, name))
            return s.value;
    return std::nullopt;
}

std::optional<std::u16string_view> FindVersionString(std::u16string_view block, std::u16string_view name) {
    return FindVersionString(kVersion, block, name);
}

std::optional<std::u16string_view> QueryVersionString(std::u16string_view subBlock) {
    return QueryVersionString(kVersion, subBlock);
}

std::optional<std::u16string_view> QueryVersionString(const VersionResource& resource,
                                                      std::u16string_view subBlock) {
    constexpr std::u16string_view prefix = u"\\StringFileInfo\\";
    if (subBlock.size() < prefix.size() || !plat::EqualsIgnoreCase(subBlock.substr(0, prefix.size()), prefix))
        return std::nullopt;
    subBlock.remove_prefix(prefix.size());
    const std::size_t slash = subBlock.find(u'\\');
    if (slash == std::u16string_view::npos)
        return std::nullopt;
    return FindVersionString(resource, subBlock.substr(0, slash), subBlock.substr(slash + 1));
}

} // namespace res

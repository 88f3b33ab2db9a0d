#include "resources/Version.h"

#include "platform/kernel/Unicode.h"

namespace res {

namespace {

// Comments, PrivateBuild and SpecialBuild are left out, as release builds do.
constexpr VersionString kStrings[] = {
    {u"CompanyName", u"Harborlane"},
    {u"FileDescription", u"Quillora content database viewer"},
    {u"FileVersion", u"1, 7, 0, 7"},
    {u"InternalName", u"Quillora"},
    {u"LegalCopyright", u"Copyright \u00A9 Harborlane.\nAll rights reserved."},
    {u"LegalTrademarks", u"Kestrelon\u00AE and Quillora are trademarks of Harborlane."},
    {u"OriginalFilename", u"Quillora.EXE"},
    {u"ProductName", u"Kestrelon Quillora"},
    {u"ProductVersion", u"1, 7, 0, 7"},
};

constexpr VersionResource kVersion{
    {0x00010007, 0x00000007, 0x00010007, 0x00000007}, 0x0409, 0x04B0, u"040904B0", kStrings,
};

} // namespace

const VersionResource& OwnVersionResource() {
    return kVersion;
}

std::optional<std::u16string_view> FindVersionString(std::u16string_view block, std::u16string_view name) {
    if (!plat::EqualsIgnoreCase(block, kVersion.block))
        return std::nullopt;
    for (const VersionString& s : kVersion.strings)
        if (plat::EqualsIgnoreCase(s.name, name))
            return s.value;
    return std::nullopt;
}

std::optional<std::u16string_view> QueryVersionString(std::u16string_view subBlock) {
    constexpr std::u16string_view prefix = u"\\StringFileInfo\\";
    if (subBlock.size() < prefix.size() || !plat::EqualsIgnoreCase(subBlock.substr(0, prefix.size()), prefix))
        return std::nullopt;
    subBlock.remove_prefix(prefix.size());
    const std::size_t slash = subBlock.find(u'\\');
    if (slash == std::u16string_view::npos)
        return std::nullopt;
    return FindVersionString(subBlock.substr(0, slash), subBlock.substr(slash + 1));
}

} // namespace res

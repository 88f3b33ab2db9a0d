#include "app/VersionInfo.h"

#include "platform/kernel/Paths.h"
#include "platform/kernel/Unicode.h"
#include "resources/Version.h"

using namespace plat;

namespace {

constexpr std::size_t kMaxPath = 260;

std::u16string_view Trimmed(std::u16string_view s) {
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::u16string OwnExecutable() {
    std::u16string path = Utf8ToUtf16Lenient(paths::ExecutablePath().string());
    if (path.size() > kMaxPath)
        path.resize(kMaxPath);
    return path;
}

} // namespace

void CVersionRes::Clear() {
    fileName.clear();
    fileVersion = {};
    productVersion = {};
    for (std::u16string& s : strings)
        s.clear();
}

bool CVersionRes::IsEmpty() const {
    if (!fileName.empty())
        return false;
    for (const std::uint16_t v : fileVersion)
        if (v)
            return false;
    for (const std::uint16_t v : productVersion)
        if (v)
            return false;
    for (const std::u16string& s : strings)
        if (!s.empty())
            return false;
    return true;
}

void CVersionRes::Assign(const CVersionRes& other) {
    fileName = other.fileName;
    fileVersion = other.fileVersion;
    productVersion = other.productVersion;
    strings = other.strings;
}

bool CVersionInfo::Read(CVersionRes& record, std::optional<std::u16string_view> fileName) const {
    std::u16string name(Trimmed(fileName.value_or(u"")));
    const std::u16string own = OwnExecutable();
    if (name.empty())
        name = own;
    if (name != own)
        return false;
    return Read(record, name, res::OwnVersionResource());
}

bool CVersionInfo::Read(CVersionRes& record, std::u16string_view fileName,
                        const res::VersionResource& resource) const {
    const res::FixedVersionInfo& fixed = resource.fixed;
    record.fileName = std::u16string(fileName);
    record.fileVersion = {HIWORD(fixed.fileVersionMS), LOWORD(fixed.fileVersionMS),
                          HIWORD(fixed.fileVersionLS), LOWORD(fixed.fileVersionLS)};
    record.productVersion = {HIWORD(fixed.productVersionMS), LOWORD(fixed.productVersionMS),
                             HIWORD(fixed.productVersionLS), LOWORD(fixed.productVersionLS)};
    for (std::size_t n = 0; n < CVersionRes::kNameCount; ++n) {
        const std::u16string path = FormatText(u"\\StringFileInfo\\%04x%04x\\%s", unsigned(language),
                                               unsigned(codePage), CVersionRes::kNames[n]);
        const auto value = res::QueryVersionString(resource, path);
        record.strings[n] =
            value ? std::u16string(value->substr(0, CVersionRes::kMaxValue)) : std::u16string();
    }
    return true;
}

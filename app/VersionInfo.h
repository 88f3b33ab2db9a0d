// The version information of a program file: CVersionRes holds what was
// read, CVersionInfo reads it for one language and code page. Only the
// program's own executable has a version resource here (compiled in, made
// from the project's version); any other file has none.
#pragma once

#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace res {
struct VersionResource;
}

class CVersionRes {
public:
    // The version strings in the record's order.
    enum Name {
        FileVersion,
        ProductVersion,
        CompanyName,
        FileDescription,
        InternalName,
        LegalCopyright,
        OriginalFilename,
        ProductName,
        Comments,
        LegalTrademarks,
        PrivateBuild,
        SpecialBuild,
        kNameCount
    };
    static constexpr std::array<std::u16string_view, kNameCount> kNames = {
        u"FileVersion",  u"ProductVersion",  u"CompanyName",      u"FileDescription",
        u"InternalName", u"LegalCopyright",  u"OriginalFilename", u"ProductName",
        u"Comments",     u"LegalTrademarks", u"PrivateBuild",     u"SpecialBuild"};
    // The longest value kept; longer ones are cut.
    static constexpr std::size_t kMaxValue = 255;

    CVersionRes() = default;
    virtual ~CVersionRes() = default;
    virtual void Clear();
    virtual bool IsEmpty() const;
    virtual void Assign(const CVersionRes& other);

    const std::u16string& String(Name name) const { return strings[name]; }

    std::u16string fileName;
    // Major, minor, build, revision.
    std::array<std::uint16_t, 4> fileVersion{};
    std::array<std::uint16_t, 4> productVersion{};
    std::array<std::u16string, kNameCount> strings;
};

class CVersionInfo {
public:
    CVersionInfo(plat::DWORD codePage, plat::WORD language) : language(language), codePage(codePage) {}
    virtual ~CVersionInfo() = default;

    // The file's version into the record; no name (or only white space)
    // means the program's own executable. False when the file has no
    // version resource; a value the resource lacks reads empty.
    bool Read(CVersionRes& record, std::optional<std::u16string_view> fileName) const;
    // The same from a given resource, as if `fileName` held it.
    bool Read(CVersionRes& record, std::u16string_view fileName, const res::VersionResource& resource) const;

    plat::WORD language;
    plat::DWORD codePage;
};

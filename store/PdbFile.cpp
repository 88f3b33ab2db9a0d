#include "store/PdbFile.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Text.h"
#include "store/BigEndian.h"

#include <algorithm>

namespace {
constexpr std::size_t kNameField = 32;
constexpr std::size_t kAppInfoOffsetField = 52;
constexpr std::size_t kRecordCountField = 76;
constexpr std::size_t kMinimumPathLength = 5;
} // namespace

CPdbFile::~CPdbFile() {
    Close();
}

int CPdbFile::Open(const std::u16string& newPath) {
    Close();
    if (newPath.size() < kMinimumPathLength || newPath[0] == u'\0')
        return BadPath;

    file = plat::CreateFileForMappingW(newPath, plat::GENERIC_READ, plat::FILE_SHARE_READ, nullptr,
                                       plat::OPEN_EXISTING, plat::FILE_FLAG_RANDOM_ACCESS, plat::HANDLE());
    if (file == plat::INVALID_HANDLE_VALUE) {
        ShowLastError();
        return FileError;
    }
    plat::BY_HANDLE_FILE_INFORMATION info;
    if (!plat::GetFileInformationByHandle(file, &info)) {
        ShowLastError();
        Close();
        return FileError;
    }
    // Record offsets are 32-bit, so nothing past 4 GiB can be addressed.
    fileSize = info.nFileSizeHigh ? 0xFFFFFFFFu : info.nFileSizeLow;

    mapping = plat::CreateFileMappingW(file, nullptr, plat::PAGE_READONLY, info.nFileSizeHigh,
                                       info.nFileSizeLow, nullptr);
    if (!mapping) {
        ShowLastError();
        mapping = plat::INVALID_HANDLE_VALUE;
        Close();
        return MappingError;
    }
    view = static_cast<const std::uint8_t*>(plat::MapViewOfFile(mapping, plat::FILE_MAP_READ, 0, 0, 0));
    if (!view) {
        ShowLastError();
        Close();
        return ViewError;
    }
    if (fileSize < kHeaderSize) {
        Close();
        return FileError;
    }
    recordCount = store::ReadU16BE(view + kRecordCountField);
    if (!Validate()) {
        Close();
        return FileError;
    }
    appInfo = std::make_unique<CAppInfo>(view + store::ReadU32BE(view + kAppInfoOffsetField), GetFileBytes());
    path = newPath;

    const std::uint16_t version = appInfo->GetFormatVersion();
    if (version > kFormatVersion)
        return NewerFormat;
    if (version < kFormatVersion)
        return OlderFormat;
    return Ok;
}

// One pass: the record list lies in the file, every record offset lies in
// the file and none is below the one before, and the AppInfo block's fixed
// fields lie in the file. A record may be empty, also at the very end.
bool CPdbFile::Validate() const {
    const std::uint64_t listEnd = kHeaderSize + std::uint64_t(kRecordEntrySize) * recordCount;
    if (listEnd > fileSize)
        return false;
    std::uint32_t previous = 0;
    for (std::uint32_t i = 0; i < recordCount; ++i) {
        const std::uint32_t offset = RecordOffset(i);
        if (offset > fileSize || offset < previous)
            return false;
        previous = offset;
    }
    const std::uint64_t appInfoOffset = store::ReadU32BE(view + kAppInfoOffsetField);
    return appInfoOffset + CAppInfo::kFixedSize <= fileSize;
}

bool CPdbFile::Close() {
    if (view) {
        plat::UnmapViewOfFile(view);
        view = nullptr;
    }
    if (mapping != plat::INVALID_HANDLE_VALUE && mapping) {
        plat::CloseHandle(mapping);
    }
    mapping = plat::INVALID_HANDLE_VALUE;
    if (file != plat::INVALID_HANDLE_VALUE) {
        plat::CloseHandle(file);
        file = plat::INVALID_HANDLE_VALUE;
    }
    appInfo.reset();
    path.clear();
    return true;
}

bool CPdbFile::Delete() {
    const std::u16string target = path;
    Close();
    if (plat::DeleteFileW(target))
        return true;
    ShowLastError();
    Open(target);
    return false;
}

std::uint32_t CPdbFile::RecordOffset(std::uint32_t index) const {
    return store::ReadU32BE(view + kHeaderSize + std::size_t(kRecordEntrySize) * index);
}

const std::uint8_t* CPdbFile::GetRecord(std::uint32_t index, std::uint8_t* kind, std::uint32_t* size) const {
    if (!view || index >= recordCount)
        return nullptr;
    const std::uint8_t* entry = view + kHeaderSize + std::size_t(kRecordEntrySize) * index;
    const std::uint32_t offset = store::ReadU32BE(entry);
    if (kind)
        *kind = entry[4];
    if (size)
        *size = (index + 1 < recordCount ? RecordOffset(index + 1) : fileSize) - offset;
    return view + offset;
}

std::span<const std::uint8_t> CPdbFile::GetRecordSpan(std::uint32_t index, std::uint8_t* kind) const {
    std::uint32_t size = 0;
    const std::uint8_t* record = GetRecord(index, kind, &size);
    if (!record)
        return {};
    return {record, size};
}

bool CPdbFile::ReadRecordU16(std::uint32_t index, std::uint32_t offset, std::uint16_t* value) const {
    const auto v = store::ReadU16At(GetRecordSpan(index), offset);
    if (!v)
        return false;
    if (value)
        *value = *v;
    return true;
}

std::u16string CPdbFile::GetRecordString(std::uint32_t index, std::uint32_t offset) const {
    return store::Utf8ToGrowing(store::CStringAt(GetRecordSpan(index), offset));
}

const char16_t* CPdbFile::GetName() const {
    nameBuffer[0] = 0;
    if (!view)
        return nameBuffer;
    return store::Utf8ToFixedBuffer(store::CStringAt(store::ByteSpan(view, kNameField), 0), nameBuffer);
}

bool ShowLastError() {
    const plat::DWORD err = plat::GetLastError();
    if (err == plat::ERROR_FILE_NOT_FOUND)
        return true;
    const auto text = plat::SystemErrorText(err);
    const std::u16string message =
        text ? *text : plat::FormatText(u"Unlisted error message.  Error Code: (0x%04x)", unsigned(err));
    plat::MessageBoxW(plat::Hwnd(), message, u"Error", plat::MB_ICONINFORMATION);
    return text.has_value();
}

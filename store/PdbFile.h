// One database file in the Palm layout, mapped read-only as a whole. Records
// are handed out as pointers into the mapping, valid until the next Open,
// Close or Delete. The file is hostile input: Open checks the header, the
// record list and the AppInfo block in one pass and refuses a file that
// fails (FileError, no box); every later read is bounded by the mapping or
// by the record it belongs to, and chain walks by the record count.
//
// GetRecord and the record readers only read immutable state and may run on
// the search worker while the user-interface thread reads too. Open, Close
// and Delete must not overlap any other call. The fixed-buffer text
// accessors (GetName, CAppInfo's strings) belong to the user-interface thread.
#pragma once

#include "platform/kernel/File.h"
#include "store/AppInfo.h"
#include "store/Utf8Text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The record kinds: the attribute byte of the record list, compared whole.
namespace RecordKind {
inline constexpr std::uint8_t Category = 1;
inline constexpr std::uint8_t LeafCategory = 2;
inline constexpr std::uint8_t Entry = 3;
inline constexpr std::uint8_t JpegImage = 12;
inline constexpr std::uint8_t PlainText = 14;
} // namespace RecordKind

// 0xFFFF in a database, -1 in memory: no record.
inline constexpr std::uint16_t kNoRecord16 = 0xFFFF;
inline constexpr std::uint32_t kNoRecord = 0xFFFFFFFFu;

class CPdbFile {
public:
    enum OpenResult : int {
        Ok = 0,
        OlderFormat = 1,
        NewerFormat = 2,
        BadPath = 3,
        FileError = 4,
        MappingError = 5,
        ViewError = 6,
    };
    static constexpr std::uint16_t kFormatVersion = 5;
    static constexpr std::size_t kHeaderSize = 78;
    static constexpr std::size_t kRecordEntrySize = 8;

    CPdbFile() = default;
    ~CPdbFile();
    CPdbFile(const CPdbFile&) = delete;
    CPdbFile& operator=(const CPdbFile&) = delete;

    int Open(const std::u16string& path);
    bool Close();
    // Closes and deletes the file; on failure shows the error, opens the
    // same path again and returns false.
    bool Delete();

    // How Delete takes the file away: TRUE when it is gone, else FALSE with
    // the last error set. The program installs the desktop's trash; without
    // one installed it is DeleteFileW.
    using FileRemover = std::function<plat::BOOL(std::u16string_view path)>;
    static void SetFileRemover(FileRemover remover);

    // Null, writing neither output, when nothing is open or index >= count.
    const std::uint8_t* GetRecord(std::uint32_t index, std::uint8_t* kind = nullptr,
                                  std::uint32_t* size = nullptr) const;
    // The record's bytes (empty when there is no such record).
    std::span<const std::uint8_t> GetRecordSpan(std::uint32_t index, std::uint8_t* kind = nullptr) const;
    // The 16-bit value at `offset` of the record, when the record holds it.
    bool ReadRecordU16(std::uint32_t index, std::uint32_t offset, std::uint16_t* value) const;
    // The NUL-terminated UTF-8 string at `offset` of the record, cut at the
    // record's end, converted without a length limit; "" when out of range.
    std::u16string GetRecordString(std::uint32_t index, std::uint32_t offset) const;

    bool IsOpen() const { return file != plat::INVALID_HANDLE_VALUE; }
    const std::u16string& GetPath() const { return path; }
    std::uint32_t GetRecordCount() const { return recordCount; }
    const CAppInfo* GetAppInfo() const { return appInfo.get(); }
    // The header's name (bounded by its 32-byte field), in a buffer of this
    // accessor that its next call overwrites.
    const char16_t* GetName() const;
    // The mapped file (empty when closed).
    std::span<const std::uint8_t> GetFileBytes() const { return {view, view ? fileSize : 0}; }

    // The sibling chain from `start`: at most GetRecordCount() indices.
    bool GetChain(std::uint32_t start, std::vector<std::uint32_t>& chain) const;
    bool GetIndexList(std::vector<std::uint32_t>& list) const;
    std::u16string GetRecordTitle(std::uint32_t index) const;
    // The title's bytes as the record holds them (cut at their NUL and the
    // record's end), which GetRecordTitle reads as database text; empty where
    // it is.
    std::string_view GetRecordTitleBytes(std::uint32_t index) const;

private:
    bool Validate() const;
    std::uint32_t RecordOffset(std::uint32_t index) const;

    plat::HANDLE file = plat::INVALID_HANDLE_VALUE;
    plat::HANDLE mapping = plat::INVALID_HANDLE_VALUE;
    const std::uint8_t* view = nullptr;
    std::uint32_t recordCount = 0;
    std::uint32_t fileSize = 0;
    std::unique_ptr<CAppInfo> appInfo;
    std::u16string path;
    mutable store::FixedTextBuffer nameBuffer{};
};

// Shows the calling thread's last error in a box (caption "Error", no owner)
// unless it is the missing-file code 2. True for 2 or when the system had a
// text for the error.
bool ShowLastError();

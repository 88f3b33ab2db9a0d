// One database file in the Palm layout, mapped read-only as a whole. Records
// are handed out as pointers into the mapping, valid until the next Open,
// Close or Delete. The file is hostile input: Open checks the header, the
// record list and the AppInfo block in one pass and refuses a file that
// fails (FileError, no box); every later read is bounded by the mapping or
// by the record it belongs to, and chain walks by the record count.
//
// Another program may still change the file while it is mapped. A file cut
// short reads as zeros past its new end (the kernel's view guard), and a file
// written, moved or deleted is noticed when the object watches for changes.
// Either way the database is damaged from then on: GetRecord finds no record,
// and the damage handler is told once, on whichever thread noticed.
//
// GetRecord and the record readers only read immutable state and may run on
// the search worker while the user-interface thread reads too. Open, Close
// and Delete must not overlap any other call. The fixed-buffer text
// accessors (GetName, CAppInfo's strings) belong to the user-interface thread.
#pragma once

#include "platform/kernel/File.h"
#include "store/AppInfo.h"
#include "store/Utf8Text.h"

#include <atomic>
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

    // How a system failure of Open is shown: a box naming the file and the
    // error, every time, or once for each file and error until the file
    // opens again (discovery and the program's own opens, which repeat).
    enum class ErrorBoxes { Always, OncePerFile };
    int Open(const std::u16string& path, ErrorBoxes boxes = ErrorBoxes::Always);
    // The system error of the last Open that failed on one; 0 when it failed
    // for another reason (a path too short, a file that is no database).
    plat::DWORD GetOpenError() const { return openError; }
    // Reads a database held in memory, checked as Open checks a file, for
    // the fuzzer and tests. The caller keeps the bytes until Close. No file
    // is open, so IsOpen stays false; everything else reads as after Open.
    int OpenMemory(std::span<const std::uint8_t> bytes);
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

    // Whether the file changed under the open database (see above).
    bool IsDamaged() const;
    // Whether the file is still as it was opened, as far as its size tells:
    // a file cut within its last page reads as zeros past its end without a
    // fault. Marks the database damaged when not. For readers that end
    // before a change notice could reach them (the tool).
    bool VerifyUnchanged() const;
    // Watch each file opened from now on for changes by other programs.
    void WatchForChanges() { watchForChanges = true; }
    // Told once per open database, on any thread; it must not wait for
    // another thread. Set before the first Open.
    void SetDamageHandler(std::function<void()> handler) { damageHandler = std::move(handler); }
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
    // The checks and fields shared by Open and OpenMemory, once `view` and
    // `fileSize` are set.
    int Adopt(const std::u16string& newPath);
    bool Validate() const;
    std::uint32_t RecordOffset(std::uint32_t index) const;
    // Marks the database damaged and tells the handler, once.
    void NoteDamage() const;
    static bool AlreadyTold(const std::u16string& file, plat::DWORD error);
    static void ForgetTold(const std::u16string& file);

    plat::HANDLE file = plat::INVALID_HANDLE_VALUE;
    plat::HANDLE mapping = plat::INVALID_HANDLE_VALUE;
    const std::uint8_t* view = nullptr;
    bool borrowed = false; // view is the caller's memory, not a mapping
    std::uint32_t recordCount = 0;
    std::uint32_t fileSize = 0;
    std::unique_ptr<CAppInfo> appInfo;
    std::u16string path;
    mutable store::FixedTextBuffer nameBuffer{};

    const std::atomic<bool>* viewDamaged = nullptr; // the view's mark
    mutable std::atomic<bool> changed{false};       // noticed by the watch or a record list that moved
    mutable std::atomic<bool> damageTold{false};
    bool watchForChanges = false;
    plat::DWORD openError = 0;
    std::uint64_t watch = 0;
    std::function<void()> damageHandler;
};

// Shows the calling thread's last error in a box (caption "Error", no owner)
// unless it is the missing-file code 2: the file's path when given, a blank
// line, the system's text. True for 2 or when the system had a text for it.
bool ShowLastError(std::u16string_view file = {});

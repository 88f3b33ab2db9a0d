#include "store/PdbFile.h"

#include "platform/kernel/FileWatch.h"
#include "platform/kernel/Folder.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "store/BigEndian.h"

#include <algorithm>
#include <map>
#include <mutex>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
constexpr std::size_t kNameField = 32;
constexpr std::size_t kAppInfoOffsetField = 52;
constexpr std::size_t kRecordCountField = 76;
constexpr std::size_t kMinimumPathLength = 5;

// Whether the first `count` big-endian offsets of the 8-byte entries at
// `list` never decrease, starting from 0.
bool OffsetsAscendPortable(const std::uint8_t* list, std::uint32_t count, std::uint32_t previous = 0) {
    std::uint32_t descending = 0;
    for (std::uint32_t i = 0; i < count; ++i, list += CPdbFile::kRecordEntrySize) {
        const std::uint32_t offset = store::ReadU32BE(list);
        descending |= std::uint32_t(offset < previous);
        previous = offset;
    }
    return descending == 0;
}

#if defined(__x86_64__)
// Eight entries a step: the offsets of two 32-byte loads are byte-swapped
// into place, each is compared with the one before it (the last of the step
// before carried into lane 0), and any decrease is only collected.
__attribute__((target("avx2"))) bool OffsetsAscendAvx2(const std::uint8_t* list, std::uint32_t count) {
    // Per 128-bit lane: the offsets of its two entries, byte-swapped, in dwords 0 and 1.
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 11, 10, 9, 8, -1, -1, -1, -1, -1, -1, -1, -1, 3, 2, 1,
                                          0, 11, 10, 9, 8, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i back = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
    __m256i previous = _mm256_setzero_si256(); // lane 7 holds the last offset seen
    __m256i ascending = _mm256_set1_epi32(-1);
    std::uint32_t i = 0;
    for (; i + 8 <= count; i += 8, list += 8 * CPdbFile::kRecordEntrySize) {
        const __m256i a =
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(list)), swap);
        const __m256i b =
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(list + 32)), swap);
        // Entries 0 1 4 5 | 2 3 6 7, then in order.
        const __m256i offsets = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(a, b), 0xD8);
        const __m256i before = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(offsets, back),
                                                  _mm256_permutevar8x32_epi32(previous, back), 0x01);
        ascending =
            _mm256_and_si256(ascending, _mm256_cmpeq_epi32(_mm256_max_epu32(before, offsets), offsets));
        previous = offsets;
    }
    const bool sofar = _mm256_movemask_epi8(ascending) == -1;
    const std::uint32_t last = i ? std::uint32_t(_mm256_extract_epi32(previous, 7)) : 0;
    return sofar && OffsetsAscendPortable(list, count - i, last);
}
#endif

bool OffsetsAscend(const std::uint8_t* list, std::uint32_t count) {
#if defined(__x86_64__)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (avx2)
        return OffsetsAscendAvx2(list, count);
#endif
    return OffsetsAscendPortable(list, count);
}

// Files whose open failed with an error already shown, with that error.
std::mutex toldLock;
std::map<std::u16string, plat::DWORD>& Told() {
    static auto* told = new std::map<std::u16string, plat::DWORD>;
    return *told;
}

} // namespace

bool CPdbFile::AlreadyTold(const std::u16string& file, plat::DWORD error) {
    std::lock_guard guard(toldLock);
    auto [it, added] = Told().try_emplace(file, error);
    if (added || it->second != error) {
        it->second = error;
        return false;
    }
    return true;
}

void CPdbFile::ForgetTold(const std::u16string& file) {
    std::lock_guard guard(toldLock);
    Told().erase(file);
}

CPdbFile::~CPdbFile() {
    Close();
}

int CPdbFile::Open(const std::u16string& newPath, ErrorBoxes boxes) {
    Close();
    openError = 0;
    if (newPath.size() < kMinimumPathLength || newPath[0] == u'\0')
        return BadPath;
    // The box of a failure names the file and is shown once per file and
    // error when asked, until the file opens again.
    const auto fail = [&](int result) {
        openError = plat::GetLastError();
        if (boxes == ErrorBoxes::Always || !AlreadyTold(newPath, openError))
            ShowLastError(newPath);
        plat::SetLastError(openError);
        return result;
    };

    file = plat::CreateFileForMappingW(newPath, plat::GENERIC_READ, plat::FILE_SHARE_READ, nullptr,
                                       plat::OPEN_EXISTING, plat::FILE_FLAG_RANDOM_ACCESS, plat::HANDLE());
    if (file == plat::INVALID_HANDLE_VALUE)
        return fail(FileError);
    plat::BY_HANDLE_FILE_INFORMATION info;
    if (!plat::GetFileInformationByHandle(file, &info)) {
        const int result = fail(FileError);
        Close();
        return result;
    }
    // Record offsets are 32-bit, so nothing past 4 GiB can be addressed.
    fileSize = info.nFileSizeHigh ? 0xFFFFFFFFu : info.nFileSizeLow;

    mapping = plat::CreateFileMappingW(file, nullptr, plat::PAGE_READONLY, info.nFileSizeHigh,
                                       info.nFileSizeLow, nullptr);
    if (!mapping) {
        const int result = fail(MappingError);
        mapping = plat::INVALID_HANDLE_VALUE;
        Close();
        return result;
    }
    view = static_cast<const std::uint8_t*>(plat::MapViewOfFile(mapping, plat::FILE_MAP_READ, 0, 0, 0));
    if (!view) {
        const int result = fail(ViewError);
        Close();
        return result;
    }
    viewDamaged = plat::GetViewDamageMark(view);
    const int result = Adopt(newPath);
    if (result <= NewerFormat)
        ForgetTold(newPath);
    if (result <= NewerFormat && watchForChanges) {
        // The name as found on disk: the open may have matched it without regard to case.
        std::string host = plat::Utf16ToUtf8(newPath);
        if (auto resolved = plat::ResolvePathIgnoringCase(host))
            host = *resolved;
        watch = plat::WatchFileChanges(host, [this] {
            changed = true;
            NoteDamage();
        });
    }
    return result;
}

int CPdbFile::OpenMemory(std::span<const std::uint8_t> bytes) {
    Close();
    if (bytes.empty())
        return FileError;
    view = bytes.data();
    borrowed = true;
    fileSize = bytes.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(bytes.size());
    return Adopt(u"");
}

int CPdbFile::Adopt(const std::u16string& newPath) {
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
// Offsets that never decrease all lie in the file when the last one does, so
// the pass only looks for a decrease, without a branch per record.
bool CPdbFile::Validate() const {
    const std::uint64_t listEnd = kHeaderSize + std::uint64_t(kRecordEntrySize) * recordCount;
    if (listEnd > fileSize)
        return false;
    const std::uint8_t* list = view + kHeaderSize;
    if (!OffsetsAscend(list, recordCount))
        return false;
    if (recordCount > 0 && store::ReadU32BE(list + kRecordEntrySize * (recordCount - 1)) > fileSize)
        return false;
    const std::uint64_t appInfoOffset = store::ReadU32BE(view + kAppInfoOffsetField);
    return appInfoOffset + CAppInfo::kFixedSize <= fileSize;
}

bool CPdbFile::Close() {
    // The watch's handler is done before anything it could see goes.
    plat::StopWatchingFile(watch);
    watch = 0;
    if (view && !borrowed)
        plat::UnmapViewOfFile(view);
    view = nullptr;
    borrowed = false;
    recordCount = 0;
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
    viewDamaged = nullptr;
    changed = false;
    damageTold = false;
    return true;
}

namespace {

CPdbFile::FileRemover& Remover() {
    static CPdbFile::FileRemover remover;
    return remover;
}

} // namespace

void CPdbFile::SetFileRemover(FileRemover remover) {
    Remover() = std::move(remover);
}

bool CPdbFile::IsDamaged() const {
    return changed.load(std::memory_order_relaxed) ||
           (viewDamaged && viewDamaged->load(std::memory_order_relaxed));
}

bool CPdbFile::VerifyUnchanged() const {
    if (IsDamaged())
        return false;
    if (file == plat::INVALID_HANDLE_VALUE)
        return true;
    plat::BY_HANDLE_FILE_INFORMATION info;
    if (plat::GetFileInformationByHandle(file, &info) &&
        (info.nFileSizeHigh ? 0xFFFFFFFFu : info.nFileSizeLow) == fileSize)
        return true;
    NoteDamage();
    return false;
}

void CPdbFile::NoteDamage() const {
    changed = true;
    if (!damageTold.exchange(true) && damageHandler)
        damageHandler();
}

bool CPdbFile::Delete() {
    const std::u16string target = path;
    Close();
    if (Remover() ? Remover()(target) : plat::DeleteFileW(target))
        return true;
    ShowLastError(target);
    Open(target);
    return false;
}

std::uint32_t CPdbFile::RecordOffset(std::uint32_t index) const {
    return store::ReadU32BE(view + kHeaderSize + std::size_t(kRecordEntrySize) * index);
}

const std::uint8_t* CPdbFile::GetRecord(std::uint32_t index, std::uint8_t* kind, std::uint32_t* size) const {
    if (!view || index >= recordCount)
        return nullptr;
    if (IsDamaged()) {
        NoteDamage();
        return nullptr;
    }
    const std::uint8_t* entry = view + kHeaderSize + std::size_t(kRecordEntrySize) * index;
    const std::uint32_t offset = store::ReadU32BE(entry);
    const std::uint32_t end = index + 1 < recordCount ? RecordOffset(index + 1) : fileSize;
    // Open checked the record list; it moves only when the file is written
    // under the mapping.
    if (offset > end || end > fileSize) {
        NoteDamage();
        return nullptr;
    }
    if (kind)
        *kind = entry[4];
    if (size)
        *size = end - offset;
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

bool ShowLastError(std::u16string_view file) {
    const plat::DWORD err = plat::GetLastError();
    if (err == plat::ERROR_FILE_NOT_FOUND)
        return true;
    const auto text = plat::SystemErrorText(err);
    std::u16string message = file.empty() ? std::u16string() : std::u16string(file) + u"\n\n";
    message +=
        text ? *text : plat::FormatText(u"Unlisted error message.  Error Code: (0x%04x)", unsigned(err));
    plat::MessageBoxW(plat::Hwnd(), message, u"Error", plat::MB_ICONINFORMATION);
    return text.has_value();
}

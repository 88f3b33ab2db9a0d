// The store operations that interpret the content format: sibling chains,
// the Index list and record titles.
#include "store/BigEndian.h"
#include "store/PdbFile.h"

namespace {
constexpr std::uint32_t kNextField = 2;
constexpr std::uint32_t kCategoryTitle = 8;
constexpr std::uint32_t kTitleOffsetField = 6;
} // namespace

bool CPdbFile::GetChain(std::uint32_t start, std::vector<std::uint32_t>& chain) const {
    chain.clear();
    std::uint32_t index = start;
    // A damaged file may link records into a loop; no honest chain is longer
    // than the record list.
    while (index != kNoRecord && chain.size() < recordCount) {
        std::uint32_t size = 0;
        const std::uint8_t* record = GetRecord(index, nullptr, &size);
        if (!record)
            break;
        chain.push_back(index);
        if (size < kNextField + 2)
            break;
        const std::uint16_t next = store::ReadU16BE(record + kNextField);
        if (next == kNoRecord16)
            break;
        index = next;
    }
    return true;
}

bool CPdbFile::GetIndexList(std::vector<std::uint32_t>& list) const {
    list.clear();
    if (IsDamaged()) {
        NoteDamage();
        return true;
    }
    std::uint8_t previous = 0;
    for (std::uint32_t i = 0; i < recordCount; ++i) {
        const std::uint8_t kind = view[kHeaderSize + kRecordEntrySize * i + 4];
        if (kind == RecordKind::LeafCategory) {
            list.push_back(i);
        } else if (kind == RecordKind::Entry) {
            if (previous != RecordKind::Entry && !list.empty())
                break;
            list.push_back(i);
        } else if (kind > RecordKind::Entry) {
            break;
        }
        previous = kind;
    }
    return true;
}

std::string_view CPdbFile::GetRecordTitleBytes(std::uint32_t index) const {
    std::uint8_t kind = 0;
    const std::span<const std::uint8_t> record = GetRecordSpan(index, &kind);
    if (kind == RecordKind::Category || kind == RecordKind::LeafCategory)
        return store::CStringAt(record, kCategoryTitle);
    if (kind == RecordKind::Entry) {
        std::uint16_t titleOffset = 0;
        if (!ReadRecordU16(index, kTitleOffsetField, &titleOffset))
            return {};
        return store::CStringAt(record, titleOffset);
    }
    return {};
}

std::u16string CPdbFile::GetRecordTitle(std::uint32_t index) const {
    return store::Utf8ToGrowing(GetRecordTitleBytes(index));
}

// The fast matcher against the reference loop: the first byte picks the mode
// and the pattern length, the next bytes are the pattern, the rest the record.
// The record is copied to a buffer of exactly its size so that any read past
// its end is seen by AddressSanitizer.
#include "search/RecordMatch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const MatchCase mode = (data[0] & 0x80) ? MatchCase::Exact : MatchCase::Ignore;
    std::size_t patternSize = std::size_t(data[0] & 0x7F) % 80;
    ++data;
    --size;
    if (patternSize > size) {
        patternSize = size;
    }
    const std::string_view pattern(reinterpret_cast<const char*>(data), patternSize);
    const std::size_t recordSize = size - patternSize;
    auto record = std::make_unique<std::uint8_t[]>(recordSize ? recordSize : 1);
    if (recordSize) {
        std::memcpy(record.get(), data + patternSize, recordSize);
    }
    const std::uint8_t* bytes = recordSize ? record.get() : nullptr;
    if (RecordMatch(pattern, mode).Find(bytes, recordSize) != FindSimple(bytes, recordSize, pattern, mode)) {
        std::abort();
    }
    return 0;
}

// The fast matcher against the reference loop: the first byte picks the mode,
// whether the record is also the matcher's sample (which changes its probe
// bytes and their number) and the pattern length; the next bytes are the
// pattern, the rest the record.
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
    const std::uint8_t control = data[0];
    const MatchCase mode = (control & 0x80) ? MatchCase::Exact : MatchCase::Ignore;
    const bool sampled = (control & 0x40) != 0;
    std::size_t patternSize = std::size_t(control & 0x7F) % 80;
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
    ByteCounts counts{};
    if (bytes) {
        CountBytes(bytes, recordSize, counts);
    }
    const RecordMatch match(pattern, mode, sampled ? &counts : nullptr);
    if (match.Find(bytes, recordSize) != FindSimple(bytes, recordSize, pattern, mode)) {
        std::abort();
    }
    return 0;
}

#include "search/ByteSample.h"

#include "platform/kernel/File.h"
#include "store/PdbFile.h"

#include <algorithm>
#include <span>
#include <vector>

namespace {

constexpr std::uint32_t kPieces = 16;
constexpr std::size_t kPieceBytes = 4096;
// Records looked at for one piece, entries or not: a bound on the walk.
constexpr std::uint32_t kRecordsPerPiece = 64;

} // namespace

ByteCounts SampleEntryBytes(const CPdbFile& database) {
    const std::uint32_t count = database.GetRecordCount();
    std::vector<std::span<const std::uint8_t>> spans;
    std::uint32_t next = 0; // the first record no piece has taken yet
    for (std::uint32_t piece = 0; piece < kPieces && next < count; ++piece) {
        std::uint32_t i = std::max(next, std::uint32_t(std::uint64_t(count) * piece / kPieces));
        const std::uint32_t stop = i + std::min(kRecordsPerPiece, count - i);
        std::size_t taken = 0;
        for (; i < stop && taken < kPieceBytes; ++i) {
            std::uint8_t kind = 0;
            const std::span<const std::uint8_t> record = database.GetRecordSpan(i, &kind);
            if (kind != RecordKind::Entry || record.empty()) {
                continue;
            }
            // From the middle of a long record: its head is markup codes and
            // its title, which the rest of it outweighs.
            const std::size_t take = std::min(record.size(), kPieceBytes - taken);
            spans.push_back(record.subspan((record.size() - take) / 2, take));
            taken += take;
        }
        next = i;
    }
    // On a file not in memory, the pieces are read side by side rather than
    // one fault after another.
    for (auto span : spans) {
        plat::PrefetchView(span.data(), span.size());
    }
    ByteCounts counts{};
    for (auto span : spans) {
        CountBytes(span.data(), span.size(), counts);
    }
    return counts;
}

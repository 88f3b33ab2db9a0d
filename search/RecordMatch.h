// Finding a byte pattern in a record. Without match case the letters a-z
// and A-Z fold, and so (an addition: it only adds hits) does each UTF-8
// letter of the pattern that has a case partner of the same length
// (CasePairs.h): "MÜLLER" finds "Müller", "café" finds "CAFÉ". Every other
// byte compares exactly.
//
// RecordMatch is the fast matcher: it tests two to four bytes of the
// pattern, the rarest in a sample of the records it searches and kept apart,
// at 16 or 32 positions at once (SSE2, and AVX2 where the processor has it),
// folding case with a mask, and confirms each candidate with a full compare.
// Two rare bytes leave few candidates; where even the rarest are common ("to
// the sea", "e e e") it tests more of them, which costs less than the
// candidates they remove. It never reads outside [data, data + size); it only
// prefetches ahead, which cannot fault. A pattern whose folding goes beyond
// ASCII takes the same scan, each probe byte masked by the bits in which its
// two letters differ, and confirms a candidate letter by letter against both
// forms.
// FindSimple is the plain loop (first-letter scan, then compare) whose
// results the fast one must equal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class MatchCase { Ignore, Exact };

// How often each byte value occurs in the records to be searched (a sample
// of them): what the matcher chooses its probe bytes by.
using ByteCounts = std::array<std::uint32_t, 256>;

// Counts of the bytes of `size` bytes at `data`, added to `counts`.
void CountBytes(const std::uint8_t* data, std::size_t size, ByteCounts& counts);

class RecordMatch {
public:
    static constexpr std::size_t npos = std::size_t(-1);

    static constexpr std::size_t kMaxProbes = 4;

    // Without `counts`, a table of English text in UTF-8 stands in for them.
    RecordMatch(std::string_view pattern, MatchCase mode, const ByteCounts* counts = nullptr);

    // Offset of the first occurrence, or npos. An empty pattern occurs nowhere.
    std::size_t Find(const std::uint8_t* data, std::size_t size) const;
    bool Contains(const std::uint8_t* data, std::size_t size) const { return Find(data, size) != npos; }

    // Which scan Find uses on this processor: "avx2", "sse2" or "scalar".
    static const char* Implementation();
    // The pattern positions the scan tests first, rarest first.
    std::size_t ProbeCount() const { return probeCount; }
    std::size_t ProbeAt(std::size_t i) const { return probes[i].at; }

    // Whether some letter of the pattern folds beyond ASCII.
    bool FoldsBeyondAscii() const { return !letterLength.empty(); }

private:
    // Wide: the pattern folds beyond ASCII.
    template<bool Wide>
    bool Confirm(const std::uint8_t* at, const std::uint8_t* end) const;
    bool ConfirmScalar(const std::uint8_t* at) const;
    bool ConfirmLetters(const std::uint8_t* at) const;
    template<bool Wide>
    std::size_t FindScalar(const std::uint8_t* data, std::size_t size, std::size_t from) const;
    template<std::size_t K, bool Wide>
    std::size_t FindSse2(const std::uint8_t* data, std::size_t size, std::size_t from) const;
    template<std::size_t K, bool Fold, bool Wide>
    std::size_t FindAvx2(const std::uint8_t* data, std::size_t size) const;
    template<std::size_t K>
    std::size_t FindWith(const std::uint8_t* data, std::size_t size) const;
    void ChooseProbes(const ByteCounts* counts, const std::string& masks);

    struct Probe {
        std::size_t at = 0;
        std::uint8_t target = 0; // the pattern byte after masking
        std::uint8_t mask = 0;   // where the two forms of the letter differ (0x20 in ASCII)
    };

    std::string pattern; // upper-cased when case is ignored
    MatchCase mode;
    Probe probes[kMaxProbes];
    std::size_t probeCount = 0;
    bool fold = false; // some probe has a mask
    // The pattern's first 16 bytes (zero after its end) for the vector confirm.
    alignas(16) std::uint8_t head[16] = {};
    unsigned headBits = 0; // one bit per pattern byte in `head`
    // Only when the pattern folds beyond ASCII: the pattern with every
    // letter in its other form, and at each letter's first byte its length
    // in bytes (0 inside a letter); the first 16 bytes' masks and masked
    // pattern for a vector test before the letter-by-letter one.
    std::string other;
    std::string letterLength;
    alignas(16) std::uint8_t headMask[16] = {};
    alignas(16) std::uint8_t headTarget[16] = {};
};

// The reference loop: find the first letter, compare, step one on a mismatch.
std::size_t FindSimple(const std::uint8_t* data, std::size_t size, std::string_view pattern, MatchCase mode);

// Finding a byte pattern in a record. Without match case the letters a-z
// and A-Z fold, and so (an addition: it only adds hits) does each UTF-8
// letter of the pattern that has a case partner of the same length
// (CasePairs.h): "MÜLLER" finds "Müller", "café" finds "CAFÉ". Every other
// byte compares exactly.
//
// RecordMatch is the fast matcher: it tests two rare bytes of the pattern,
// chosen by their frequency in English UTF-8 text and kept apart, at 16 or 32
// positions at once (SSE2, and AVX2 where the processor has it), folding case
// with a mask, and confirms each candidate with a full compare. It never reads
// outside [data, data + size); it only prefetches ahead, which cannot fault.
// A pattern whose folding goes beyond ASCII takes the same scan, each probe
// byte masked by the bits in which its two letters differ, and confirms a
// candidate letter by letter against both forms.
// FindSimple is the plain loop (first-letter scan, then compare) whose
// results the fast one must equal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class MatchCase { Ignore, Exact };

class RecordMatch {
public:
    static constexpr std::size_t npos = std::size_t(-1);

    RecordMatch(std::string_view pattern, MatchCase mode);

    // Offset of the first occurrence, or npos. An empty pattern occurs nowhere.
    std::size_t Find(const std::uint8_t* data, std::size_t size) const;
    bool Contains(const std::uint8_t* data, std::size_t size) const { return Find(data, size) != npos; }

    // Which scan Find uses on this processor: "avx2", "sse2" or "scalar".
    static const char* Implementation();
    // The pattern positions the scan tests first (equal for a single byte).
    std::size_t Probe1() const { return probe1; }
    std::size_t Probe2() const { return probe2; }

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
    template<bool Wide>
    std::size_t FindSse2(const std::uint8_t* data, std::size_t size, std::size_t from) const;
    template<bool Fold, bool Wide>
    std::size_t FindAvx2(const std::uint8_t* data, std::size_t size) const;

    std::string pattern; // upper-cased when case is ignored
    MatchCase mode;
    std::size_t probe1 = 0, probe2 = 0;
    std::uint8_t target1 = 0, target2 = 0; // the probe bytes after masking
    std::uint8_t mask1 = 0, mask2 = 0;     // where the two forms of the letter differ (0x20 in ASCII)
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

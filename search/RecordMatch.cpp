#include "search/RecordMatch.h"

#include "search/CasePairs.h"

#include <array>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#define QUILLORA_HAVE_SSE2 1
#endif
#if defined(__x86_64__) && defined(__SSE2__)
#define QUILLORA_HAVE_AVX2_TARGET 1
#endif

namespace {

constexpr std::uint8_t Upper(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') ? std::uint8_t(c - 32) : c;
}
constexpr bool IsLetter(std::uint8_t c) {
    return Upper(c) >= 'A' && Upper(c) <= 'Z';
}

constexpr std::array<std::uint8_t, 256> kUpper = [] {
    std::array<std::uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        t[i] = Upper(std::uint8_t(i));
    }
    return t;
}();

// Rough occurrences per 100,000 bytes of entry records: English prose in
// UTF-8 (letters as in running text, capitals as word initials, Latin-1
// accents behind 0xC3, typographic punctuation behind 0xE2 0x80), plus the
// zero bytes and small codes of record headers and markup. Only the order
// matters: the scan tests the rarest bytes, so that few positions reach the
// full compare.
constexpr std::array<std::uint16_t, 256> kFrequency = [] {
    std::array<std::uint16_t, 256> f{};
    for (int i = 0; i < 256; ++i) {
        f[i] = 10;
    }
    for (int i = 1; i < 32; ++i) {
        f[i] = 60;
    }
    f[0] = 1500;
    f['\n'] = 200;
    for (int i = 0x80; i < 0xC0; ++i) {
        f[i] = 20; // continuation bytes
    }
    f[0xA9] = 80; // é
    f[0x80] = 60; // E2 80 xx: dashes, quotes
    f[0x99] = 40; // ’
    f[0xC3] = 200;
    f[0xC2] = 30;
    f[0xE2] = 60;
    struct Letter {
        char c;
        std::uint16_t lower, capital;
    };
    const Letter letters[] = {
        {'e', 10200, 25}, {'t', 7500, 200}, {'a', 6600, 140}, {'o', 6200, 60}, {'i', 5700, 75},
        {'n', 5600, 25},  {'s', 5200, 100}, {'h', 5000, 60},  {'r', 4900, 25}, {'d', 3500, 40},
        {'l', 3300, 25},  {'c', 2300, 50},  {'u', 2300, 12},  {'m', 2000, 50}, {'w', 1900, 75},
        {'f', 1800, 50},  {'g', 1600, 25},  {'y', 1600, 12},  {'p', 1500, 40}, {'b', 1200, 50},
        {'v', 800, 12},   {'k', 600, 12},   {'j', 120, 12},   {'x', 120, 2},   {'q', 80, 3},
        {'z', 60, 2},
    };
    for (const Letter& l : letters) {
        f[std::uint8_t(l.c)] = l.lower;
        f[Upper(std::uint8_t(l.c))] = l.capital;
    }
    for (int c = '0'; c <= '9'; ++c) {
        f[c] = 200;
    }
    f[' '] = 17000;
    f['.'] = 650;
    f[','] = 600;
    f['\''] = 200;
    f['-'] = 150;
    f['"'] = 100;
    for (char c : {'(', ')', ':', ';', '!', '?', '/', '&'}) {
        f[std::uint8_t(c)] = 30;
    }
    return f;
}();

// How often a probe byte `c` with `mask` matches: the bytes that agree with
// it outside the mask (an ASCII letter's two cases, for mask 0x20).
unsigned Frequency(std::uint8_t c, std::uint8_t mask) {
    unsigned sum = 0;
    for (unsigned bits = mask;; bits = (bits - 1) & mask) {
        sum += kFrequency[(c & ~mask) | bits];
        if (bits == 0) {
            break;
        }
    }
    return sum;
}

// Bytes ahead of the scan that it asks the cache for: far enough to cover the
// memory's latency at the scan's rate, and across page boundaries, where the
// processor's own prefetcher stops. A prefetch is a hint that never faults,
// so it may point past the record (into the next one of the file).
constexpr std::uintptr_t kPrefetchAhead = 4096;

#if defined(QUILLORA_HAVE_SSE2)
__attribute__((always_inline)) inline void PrefetchAhead(const std::uint8_t* at) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(at) + kPrefetchAhead),
                 _MM_HINT_T0);
}

// a-z to A-Z in 16 bytes: adding 0x1F takes 'a'..'z' to the signed range
// -128..-103, which nothing else reaches.
__attribute__((always_inline)) inline __m128i UpperBytes(__m128i v) {
    const __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(0x1F));
    const __m128i lower = _mm_cmplt_epi8(shifted, _mm_set1_epi8(-102));
    return _mm_xor_si128(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
}

__attribute__((always_inline)) inline unsigned Equal16(const std::uint8_t* at, const std::uint8_t* with,
                                                       bool fold) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    if (fold) {
        v = UpperBytes(v);
    }
    return unsigned(
        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(with)))));
}
#endif

#if defined(QUILLORA_HAVE_AVX2_TARGET)
bool CpuHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

} // namespace

RecordMatch::RecordMatch(std::string_view text, MatchCase matchMode) : pattern(text), mode(matchMode) {
    std::string masks(pattern.size(), '\0');
    if (mode == MatchCase::Ignore) {
        for (char& c : pattern) {
            c = char(Upper(std::uint8_t(c)));
        }
        other = pattern;
        letterLength.assign(pattern.size(), '\0');
        bool wide = false;
        const auto* p = reinterpret_cast<const std::uint8_t*>(pattern.data());
        for (std::size_t i = 0; i < pattern.size();) {
            char32_t c = 0;
            const std::size_t n = DecodeMultiByte(p + i, pattern.size() - i, &c);
            if (n == 0) {
                if (IsLetter(p[i])) {
                    other[i] = char(p[i] | 0x20);
                }
                letterLength[i] = 1;
                ++i;
                continue;
            }
            letterLength[i] = char(n);
            if (const char32_t partner = CasePartner(c)) {
                std::uint8_t bytes[4];
                EncodeMultiByte(partner, bytes);
                std::memcpy(&other[i], bytes, n);
                wide = true;
            }
            i += n;
        }
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            masks[i] = char(pattern[i] ^ other[i]);
        }
        if (!wide) {
            other.clear();
            letterLength.clear();
        }
    }
    if (pattern.empty()) {
        return;
    }
    auto frequency = [&](std::size_t at) {
        return Frequency(std::uint8_t(pattern[at]), std::uint8_t(masks[at]));
    };
    for (std::size_t i = 1; i < pattern.size(); ++i) {
        if (frequency(i) < frequency(probe1)) {
            probe1 = i;
        }
    }
    // Neighbouring bytes go together in text ("th", "qu"); bytes apart from
    // each other filter better than their frequencies alone promise.
    auto gap = [&](std::size_t i) { return i > probe1 ? i - probe1 : probe1 - i; };
    probe2 = probe1;
    std::uint64_t best = ~std::uint64_t(0);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const std::uint64_t cost = std::uint64_t(frequency(i)) * (gap(i) == 1 ? 4 : gap(i) == 2 ? 2 : 1);
        if (i != probe1 && (cost < best || (cost == best && gap(i) > gap(probe2)))) {
            best = cost;
            probe2 = i;
        }
    }
    auto setUp = [&](std::size_t at, std::uint8_t& target, std::uint8_t& mask) {
        mask = std::uint8_t(masks[at]);
        target = std::uint8_t(pattern[at] | mask);
    };
    setUp(probe1, target1, mask1);
    setUp(probe2, target2, mask2);
    const std::size_t inHead = pattern.size() < 16 ? pattern.size() : 16;
    std::memcpy(head, pattern.data(), inHead);
    headBits = inHead == 16 ? 0xFFFFu : (1u << inHead) - 1;
    if (FoldsBeyondAscii()) {
        for (std::size_t i = 0; i < inHead; ++i) {
            headMask[i] = std::uint8_t(masks[i]);
            headTarget[i] = std::uint8_t(pattern[i] | masks[i]);
        }
    }
}

const char* RecordMatch::Implementation() {
#if defined(QUILLORA_HAVE_AVX2_TARGET)
    if (CpuHasAvx2()) {
        return "avx2";
    }
#endif
#if defined(QUILLORA_HAVE_SSE2)
    return "sse2";
#else
    return "scalar";
#endif
}

bool RecordMatch::ConfirmScalar(const std::uint8_t* at) const {
    const auto* p = reinterpret_cast<const std::uint8_t*>(pattern.data());
    if (mode == MatchCase::Exact) {
        return std::memcmp(at, p, pattern.size()) == 0;
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (kUpper[at[i]] != p[i]) {
            return false;
        }
    }
    return true;
}

// Letter by letter: each of the pattern's letters in either of its forms.
bool RecordMatch::ConfirmLetters(const std::uint8_t* at) const {
    const auto* p = reinterpret_cast<const std::uint8_t*>(pattern.data());
    const auto* o = reinterpret_cast<const std::uint8_t*>(other.data());
    for (std::size_t i = 0; i < pattern.size();) {
        const std::size_t n = std::uint8_t(letterLength[i]);
        if (std::memcmp(at + i, p + i, n) != 0 && std::memcmp(at + i, o + i, n) != 0) {
            return false;
        }
        i += n;
    }
    return true;
}

// The L bytes at `at` (at + L <= end) against the pattern. Most candidates
// differ within the first 16 bytes, which one load compares when the record
// has them; a longer pattern is compared in further loads that stay inside
// the candidate's L bytes, the last one overlapping its predecessor. A
// pattern that folds beyond ASCII is tested in one masked load first (both
// forms of every letter pass it, and so may a mix of the two), then letter
// by letter.
template<bool Wide>
__attribute__((always_inline)) inline bool RecordMatch::Confirm(const std::uint8_t* at,
                                                                const std::uint8_t* end) const {
    if constexpr (Wide) {
#if defined(QUILLORA_HAVE_SSE2)
        if (std::size_t(end - at) >= 16) {
            const __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                                           _mm_load_si128(reinterpret_cast<const __m128i*>(headMask)));
            const unsigned equal = unsigned(_mm_movemask_epi8(
                _mm_cmpeq_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(headTarget)))));
            if ((equal & headBits) != headBits) {
                return false;
            }
        }
#else
        (void)end;
#endif
        return ConfirmLetters(at);
    }
#if defined(QUILLORA_HAVE_SSE2)
    const bool fold = mode == MatchCase::Ignore;
    const std::size_t L = pattern.size();
    if (L < 16) {
        if (std::size_t(end - at) < 16) {
            return ConfirmScalar(at);
        }
        return (Equal16(at, head, fold) & headBits) == headBits;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(pattern.data());
    for (std::size_t i = 0; i + 16 <= L; i += 16) {
        if (Equal16(at + i, p + i, fold) != 0xFFFFu) {
            return false;
        }
    }
    return L % 16 == 0 || Equal16(at + L - 16, p + L - 16, fold) == 0xFFFFu;
#else
    (void)end;
    return ConfirmScalar(at);
#endif
}

// Positions from .. size - L, one at a time.
template<bool Wide>
std::size_t RecordMatch::FindScalar(const std::uint8_t* data, std::size_t size, std::size_t from) const {
    const std::size_t last = size - pattern.size();
    for (std::size_t s = from; s <= last; ++s) {
        if (std::uint8_t(data[s + probe1] | mask1) == target1 &&
            std::uint8_t(data[s + probe2] | mask2) == target2 &&
            (Wide ? ConfirmLetters(data + s) : ConfirmScalar(data + s))) {
            return s;
        }
    }
    return npos;
}

#if defined(QUILLORA_HAVE_SSE2)
namespace {

// A bit for each of the 16 start positions whose two probe bytes match.
__attribute__((always_inline)) inline unsigned Candidates16(const std::uint8_t* p1, const std::uint8_t* p2,
                                                            __m128i t1, __m128i m1, __m128i t2, __m128i m2) {
    const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p1)), m1);
    const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p2)), m2);
    return unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, t1), _mm_cmpeq_epi8(b, t2))));
}

} // namespace

// Blocks of 32, then of 16, start positions while every position of the
// block is a valid candidate (s + width - 1 <= size - L); the loads then end
// at or before size - 1.
template<bool Wide>
std::size_t RecordMatch::FindSse2(const std::uint8_t* data, std::size_t size, std::size_t s) const {
    const std::size_t last = size - pattern.size();
    const std::uint8_t* end = data + size;
    const std::uint8_t* p1 = data + probe1;
    const std::uint8_t* p2 = data + probe2;
    const __m128i t1 = _mm_set1_epi8(char(target1)), m1 = _mm_set1_epi8(char(mask1));
    const __m128i t2 = _mm_set1_epi8(char(target2)), m2 = _mm_set1_epi8(char(mask2));
    for (; last >= 31 && s <= last - 31; s += 32) {
        PrefetchAhead(p1 + s);
        unsigned bits = Candidates16(p1 + s, p2 + s, t1, m1, t2, m2) |
                        (Candidates16(p1 + s + 16, p2 + s + 16, t1, m1, t2, m2) << 16);
        for (; bits; bits &= bits - 1) {
            const std::size_t at = s + unsigned(__builtin_ctz(bits));
            if (Confirm<Wide>(data + at, end)) {
                return at;
            }
        }
    }
    for (; last >= 15 && s <= last - 15; s += 16) {
        for (unsigned bits = Candidates16(p1 + s, p2 + s, t1, m1, t2, m2); bits; bits &= bits - 1) {
            const std::size_t at = s + unsigned(__builtin_ctz(bits));
            if (Confirm<Wide>(data + at, end)) {
                return at;
            }
        }
    }
    return FindScalar<Wide>(data, size, s);
}
#else
template<bool Wide>
std::size_t RecordMatch::FindSse2(const std::uint8_t* data, std::size_t size, std::size_t s) const {
    return FindScalar<Wide>(data, size, s);
}
#endif

#if defined(QUILLORA_HAVE_AVX2_TARGET)
namespace {

// A bit for each of the 32 start positions whose two probe bytes match.
template<bool Fold>
__attribute__((target("avx2"), always_inline)) inline __m256i
Candidates32(const std::uint8_t* p1, const std::uint8_t* p2, __m256i t1, __m256i m1, __m256i t2, __m256i m2) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p1));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p2));
    if constexpr (Fold) {
        a = _mm256_or_si256(a, m1);
        b = _mm256_or_si256(b, m2);
    }
    return _mm256_and_si256(_mm256_cmpeq_epi8(a, t1), _mm256_cmpeq_epi8(b, t2));
}

} // namespace

// Blocks of 64 start positions (two vectors) while every position of the
// block is a valid candidate (s + 63 <= size - L); the loads then end at or
// before size - 1. The loop calls nothing, so its constants stay in
// registers; the rest of the record goes to the SSE2 scan.
template<bool Fold, bool Wide>
__attribute__((target("avx2"))) std::size_t RecordMatch::FindAvx2(const std::uint8_t* data,
                                                                  std::size_t size) const {
    const std::size_t last = size - pattern.size();
    const std::uint8_t* end = data + size;
    const std::uint8_t* p1 = data + probe1;
    const std::uint8_t* p2 = data + probe2;
    const __m256i t1 = _mm256_set1_epi8(char(target1)), m1 = _mm256_set1_epi8(char(mask1));
    const __m256i t2 = _mm256_set1_epi8(char(target2)), m2 = _mm256_set1_epi8(char(mask2));
    std::size_t s = 0;
    for (; last >= 63 && s <= last - 63; s += 64) {
        PrefetchAhead(p1 + s);
        const __m256i e0 = Candidates32<Fold>(p1 + s, p2 + s, t1, m1, t2, m2);
        const __m256i e1 = Candidates32<Fold>(p1 + s + 32, p2 + s + 32, t1, m1, t2, m2);
        const __m256i any = _mm256_or_si256(e0, e1);
        if (__builtin_expect(_mm256_testz_si256(any, any), 1)) {
            continue;
        }
        std::uint64_t bits = std::uint64_t(std::uint32_t(_mm256_movemask_epi8(e0))) |
                             (std::uint64_t(std::uint32_t(_mm256_movemask_epi8(e1))) << 32);
        for (; bits; bits &= bits - 1) {
            const std::size_t at = s + unsigned(__builtin_ctzll(bits));
            if (Confirm<Wide>(data + at, end)) {
                return at;
            }
        }
    }
    return FindSse2<Wide>(data, size, s);
}
#endif

std::size_t RecordMatch::Find(const std::uint8_t* data, std::size_t size) const {
    if (pattern.empty() || pattern.size() > size || !data) {
        return npos;
    }
    const bool wide = FoldsBeyondAscii();
#if defined(QUILLORA_HAVE_AVX2_TARGET)
    if (CpuHasAvx2()) {
        if (wide) {
            return (mask1 | mask2) ? FindAvx2<true, true>(data, size) : FindAvx2<false, true>(data, size);
        }
        return (mask1 | mask2) ? FindAvx2<true, false>(data, size) : FindAvx2<false, false>(data, size);
    }
#endif
    return wide ? FindSse2<true>(data, size, 0) : FindSse2<false>(data, size, 0);
}

std::size_t FindSimple(const std::uint8_t* data, std::size_t size, std::string_view pattern, MatchCase mode) {
    const std::size_t L = pattern.size();
    if (L == 0 || L > size || !data) {
        return RecordMatch::npos;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(pattern.data());
    // The pattern's letters: a byte, or a UTF-8 sequence with its partner.
    struct Letter {
        std::size_t at = 0, length = 1;
        std::uint8_t partner[4] = {};
        bool folds = false;
    };
    std::vector<Letter> letters;
    for (std::size_t i = 0; i < L;) {
        Letter letter;
        letter.at = i;
        char32_t c = 0;
        if (const std::size_t n = DecodeMultiByte(p + i, L - i, &c)) {
            letter.length = n;
            const char32_t partner = mode == MatchCase::Ignore ? CasePartner(c) : 0;
            if (partner) {
                EncodeMultiByte(partner, letter.partner);
                letter.folds = true;
            }
        }
        letters.push_back(letter);
        i += letter.length;
    }
    auto equal = [&](const Letter& letter, const std::uint8_t* at) {
        if (letter.length == 1) {
            return mode == MatchCase::Exact ? at[0] == p[letter.at] : kUpper[at[0]] == kUpper[p[letter.at]];
        }
        return std::memcmp(at, p + letter.at, letter.length) == 0 ||
               (letter.folds && std::memcmp(at, letter.partner, letter.length) == 0);
    };
    const std::size_t last = size - L;
    std::size_t s = 0;
    while (s <= last) {
        std::size_t found = RecordMatch::npos;
        if (mode == MatchCase::Exact) {
            const void* hit = std::memchr(data + s, p[0], last - s + 1);
            if (hit) {
                found = std::size_t(static_cast<const std::uint8_t*>(hit) - data);
            }
        } else {
            for (std::size_t i = s; i <= last; ++i) {
                if (equal(letters[0], data + i)) {
                    found = i;
                    break;
                }
            }
        }
        if (found == RecordMatch::npos) {
            return RecordMatch::npos;
        }
        bool all = true;
        for (std::size_t i = 0; i < letters.size() && all; ++i) {
            all = equal(letters[i], data + found + letters[i].at);
        }
        if (all) {
            return found;
        }
        s = found + 1;
    }
    return RecordMatch::npos;
}

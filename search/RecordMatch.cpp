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
// zero bytes and small codes of record headers and markup: what stands in
// for a sample of the records when the matcher is given none.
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

// How often a probe byte `c` with `mask` matches, from `counts` of `total`
// bytes: the bytes that agree with it outside the mask (an ASCII letter's two
// cases, for mask 0x20). Half a count for each byte value never seen, so that
// bytes missing from a small sample still compare by their mask.
template<class Counts>
double Rate(const Counts& counts, double total, std::uint8_t c, std::uint8_t mask) {
    double sum = 0;
    for (unsigned bits = mask;; bits = (bits - 1) & mask) {
        sum += double(counts[(c & ~mask) | bits]) + 0.5;
        if (bits == 0) {
            break;
        }
    }
    return sum / (total + 128);
}

// Where further probes no longer pay: candidates expected this rarely cost
// less to confirm than another byte to test at every position.
constexpr double kFewCandidates = 1.0 / 8192;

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

RecordMatch::RecordMatch(std::string_view text, MatchCase matchMode, const ByteCounts* counts)
    : pattern(text), mode(matchMode) {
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
    ChooseProbes(counts, masks);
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

void CountBytes(const std::uint8_t* data, std::size_t size, ByteCounts& counts) {
    // Four tables, so that a run of one byte does not wait on its own count.
    std::uint32_t part[4][256] = {};
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        ++part[0][data[i]];
        ++part[1][data[i + 1]];
        ++part[2][data[i + 2]];
        ++part[3][data[i + 3]];
    }
    for (; i < size; ++i) {
        ++part[0][data[i]];
    }
    for (int b = 0; b < 256; ++b) {
        counts[b] += part[0][b] + part[1][b] + part[2][b] + part[3][b];
    }
}

// The rarest byte first; then, while the candidates they leave are expected
// to be many, the next rarest, each weighed by its distance from those
// chosen: neighbouring bytes go together in text ("th", "qu"), so bytes apart
// from each other filter better than their frequencies alone promise.
void RecordMatch::ChooseProbes(const ByteCounts* counts, const std::string& masks) {
    double total = 0;
    if (counts) {
        for (std::uint32_t c : *counts) {
            total += c;
        }
    }
    const bool sampled = total > 0;
    if (!sampled) {
        for (std::uint16_t c : kFrequency) {
            total += c;
        }
    }
    const std::size_t L = pattern.size();
    std::vector<double> rate(L);
    for (std::size_t i = 0; i < L; ++i) {
        const auto c = std::uint8_t(pattern[i]), mask = std::uint8_t(masks[i]);
        rate[i] = sampled ? Rate(*counts, total, c, mask) : Rate(kFrequency, total, c, mask);
    }
    double expected = 1; // candidates per position the chosen probes leave
    while (probeCount < kMaxProbes && probeCount < L && (probeCount < 2 || expected > kFewCandidates)) {
        std::size_t best = 0, bestGap = 0;
        double bestCost = 0;
        for (std::size_t i = 0; i < L; ++i) {
            std::size_t gap = L;
            bool chosen = false;
            for (std::size_t k = 0; k < probeCount; ++k) {
                const std::size_t at = probes[k].at;
                chosen = chosen || at == i;
                gap = std::min(gap, i > at ? i - at : at - i);
            }
            if (chosen) {
                continue;
            }
            const double cost = rate[i] * (gap == 1 ? 4 : gap == 2 ? 2 : 1);
            if (bestGap == 0 || cost < bestCost || (cost == bestCost && gap > bestGap)) {
                best = i;
                bestGap = gap;
                bestCost = cost;
            }
        }
        Probe& probe = probes[probeCount++];
        probe.at = best;
        probe.mask = std::uint8_t(masks[best]);
        probe.target = std::uint8_t(pattern[best] | probe.mask);
        fold = fold || probe.mask != 0;
        expected *= std::min(1.0, bestCost);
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
        bool candidate = true;
        for (std::size_t k = 0; k < probeCount && candidate; ++k) {
            candidate = std::uint8_t(data[s + probes[k].at] | probes[k].mask) == probes[k].target;
        }
        if (candidate && (Wide ? ConfirmLetters(data + s) : ConfirmScalar(data + s))) {
            return s;
        }
    }
    return npos;
}

#if defined(QUILLORA_HAVE_SSE2)
namespace {

// The probes of one scan as vectors: each probe byte's position in the
// pattern (as a pointer that adds the start position), target and mask.
template<std::size_t K>
struct ProbeVectors16 {
    const std::uint8_t* at[K];
    __m128i target[K], mask[K];
};

// A bit for each of the 16 start positions from `s` whose probe bytes match.
template<std::size_t K>
__attribute__((always_inline)) inline unsigned Candidates16(const ProbeVectors16<K>& p, std::size_t s) {
    __m128i all = _mm_set1_epi8(-1);
#pragma GCC unroll 4
    for (std::size_t k = 0; k < K; ++k) {
        const __m128i v =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.at[k] + s)), p.mask[k]);
        all = _mm_and_si128(all, _mm_cmpeq_epi8(v, p.target[k]));
    }
    return unsigned(_mm_movemask_epi8(all));
}

} // namespace

// Blocks of 32, then of 16, start positions while every position of the
// block is a valid candidate (s + width - 1 <= size - L); the loads then end
// at or before size - 1.
template<std::size_t K, bool Wide>
std::size_t RecordMatch::FindSse2(const std::uint8_t* data, std::size_t size, std::size_t s) const {
    const std::size_t last = size - pattern.size();
    const std::uint8_t* end = data + size;
    ProbeVectors16<K> p;
#pragma GCC unroll 4
    for (std::size_t k = 0; k < K; ++k) {
        p.at[k] = data + probes[k].at;
        p.target[k] = _mm_set1_epi8(char(probes[k].target));
        p.mask[k] = _mm_set1_epi8(char(probes[k].mask));
    }
    for (; last >= 31 && s <= last - 31; s += 32) {
        PrefetchAhead(p.at[0] + s);
        unsigned bits = Candidates16(p, s) | (Candidates16(p, s + 16) << 16);
        for (; bits; bits &= bits - 1) {
            const std::size_t at = s + unsigned(__builtin_ctz(bits));
            if (Confirm<Wide>(data + at, end)) {
                return at;
            }
        }
    }
    for (; last >= 15 && s <= last - 15; s += 16) {
        for (unsigned bits = Candidates16(p, s); bits; bits &= bits - 1) {
            const std::size_t at = s + unsigned(__builtin_ctz(bits));
            if (Confirm<Wide>(data + at, end)) {
                return at;
            }
        }
    }
    return FindScalar<Wide>(data, size, s);
}
#else
template<std::size_t K, bool Wide>
std::size_t RecordMatch::FindSse2(const std::uint8_t* data, std::size_t size, std::size_t s) const {
    return FindScalar<Wide>(data, size, s);
}
#endif

#if defined(QUILLORA_HAVE_AVX2_TARGET)
namespace {

template<std::size_t K>
struct ProbeVectors32 {
    const std::uint8_t* at[K];
    __m256i target[K], mask[K];
};

// A byte of all ones for each of the 32 start positions from `s` whose probe
// bytes match.
template<std::size_t K, bool Fold>
__attribute__((target("avx2"), always_inline)) inline __m256i Candidates32(const ProbeVectors32<K>& p,
                                                                           std::size_t s) {
    __m256i all = _mm256_set1_epi8(-1);
#pragma GCC unroll 4
    for (std::size_t k = 0; k < K; ++k) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.at[k] + s));
        if constexpr (Fold) {
            v = _mm256_or_si256(v, p.mask[k]);
        }
        all = k == 0 ? _mm256_cmpeq_epi8(v, p.target[k])
                     : _mm256_and_si256(all, _mm256_cmpeq_epi8(v, p.target[k]));
    }
    return all;
}

} // namespace

// Blocks of 64 start positions (two vectors) while every position of the
// block is a valid candidate (s + 63 <= size - L); the loads then end at or
// before size - 1. The loop calls nothing, so its constants stay in
// registers; the rest of the record goes to the SSE2 scan.
template<std::size_t K, bool Fold, bool Wide>
__attribute__((target("avx2"))) std::size_t RecordMatch::FindAvx2(const std::uint8_t* data,
                                                                  std::size_t size) const {
    const std::size_t last = size - pattern.size();
    const std::uint8_t* end = data + size;
    ProbeVectors32<K> p;
#pragma GCC unroll 4
    for (std::size_t k = 0; k < K; ++k) {
        p.at[k] = data + probes[k].at;
        p.target[k] = _mm256_set1_epi8(char(probes[k].target));
        p.mask[k] = _mm256_set1_epi8(char(probes[k].mask));
    }
    std::size_t s = 0;
    for (; last >= 63 && s <= last - 63; s += 64) {
        PrefetchAhead(p.at[0] + s);
        const __m256i e0 = Candidates32<K, Fold>(p, s);
        const __m256i e1 = Candidates32<K, Fold>(p, s + 32);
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
    return FindSse2<K, Wide>(data, size, s);
}
#endif

template<std::size_t K>
std::size_t RecordMatch::FindWith(const std::uint8_t* data, std::size_t size) const {
    const bool wide = FoldsBeyondAscii();
#if defined(QUILLORA_HAVE_AVX2_TARGET)
    if (CpuHasAvx2()) {
        if (wide) {
            return fold ? FindAvx2<K, true, true>(data, size) : FindAvx2<K, false, true>(data, size);
        }
        return fold ? FindAvx2<K, true, false>(data, size) : FindAvx2<K, false, false>(data, size);
    }
#endif
    return wide ? FindSse2<K, true>(data, size, 0) : FindSse2<K, false>(data, size, 0);
}

std::size_t RecordMatch::Find(const std::uint8_t* data, std::size_t size) const {
    if (pattern.empty() || pattern.size() > size || !data) {
        return npos;
    }
    switch (probeCount) {
    case 1:
        return FindWith<1>(data, size);
    case 2:
        return FindWith<2>(data, size);
    case 3:
        return FindWith<3>(data, size);
    default:
        return FindWith<4>(data, size);
    }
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

#include "screens/RecordMatch.h"

#include <array>
#include <cstring>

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

// How often a byte turns up in entry records (English-like UTF-8 text, markup
// codes, big-endian record links with many zero bytes); higher is commoner.
// Only the order matters: the scan tests the two rarest pattern bytes, so
// that few positions reach the full compare.
constexpr std::array<std::uint16_t, 256> kFrequency = [] {
    std::array<std::uint16_t, 256> f{};
    for (int i = 0; i < 256; ++i) {
        f[i] = 20;
    }
    for (int i = 0; i < 32; ++i) {
        f[i] = 30;
    }
    f[0] = 400;
    f['\n'] = 120;
    for (int i = 0x80; i < 0xC0; ++i) {
        f[i] = 40; // continuation bytes
    }
    f[0xC3] = 60;
    f[0xE2] = 35;
    const char* lower = "etaoinsrhldcumfpgwybvkxjqz";
    for (int i = 0; lower[i]; ++i) {
        f[std::uint8_t(lower[i])] = std::uint16_t(1000 - 35 * i);
        f[Upper(std::uint8_t(lower[i]))] = std::uint16_t(100 - 3 * i);
    }
    for (int c = '0'; c <= '9'; ++c) {
        f[c] = 90;
    }
    f[' '] = 1600;
    f['.'] = 150;
    f[','] = 150;
    f['-'] = 60;
    f['\''] = 50;
    f['('] = 40;
    f[')'] = 40;
    f[':'] = 40;
    f['/'] = 40;
    return f;
}();

unsigned Frequency(std::uint8_t c, MatchCase mode) {
    if (mode == MatchCase::Ignore && IsLetter(c)) {
        return unsigned(kFrequency[Upper(c)]) + kFrequency[Upper(c) | 0x20];
    }
    return kFrequency[c];
}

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
    if (mode == MatchCase::Ignore) {
        for (char& c : pattern) {
            c = char(Upper(std::uint8_t(c)));
        }
    }
    if (pattern.empty()) {
        return;
    }
    for (std::size_t i = 1; i < pattern.size(); ++i) {
        if (Frequency(std::uint8_t(pattern[i]), mode) < Frequency(std::uint8_t(pattern[probe1]), mode)) {
            probe1 = i;
        }
    }
    probe2 = probe1;
    unsigned best = ~0u;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        unsigned f = Frequency(std::uint8_t(pattern[i]), mode);
        if (i != probe1 && f < best) {
            best = f;
            probe2 = i;
        }
    }
    auto setUp = [&](std::size_t at, std::uint8_t& target, std::uint8_t& mask) {
        std::uint8_t c = std::uint8_t(pattern[at]);
        mask = (mode == MatchCase::Ignore && IsLetter(c)) ? 0x20 : 0;
        target = std::uint8_t(c | mask);
    };
    setUp(probe1, target1, mask1);
    setUp(probe2, target2, mask2);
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

bool RecordMatch::Confirm(const std::uint8_t* at) const {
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

// Positions from .. size - L, one at a time.
std::size_t RecordMatch::FindScalar(const std::uint8_t* data, std::size_t size, std::size_t from) const {
    const std::size_t last = size - pattern.size();
    for (std::size_t s = from; s <= last; ++s) {
        if (std::uint8_t(data[s + probe1] | mask1) == target1 &&
            std::uint8_t(data[s + probe2] | mask2) == target2 && Confirm(data + s)) {
            return s;
        }
    }
    return npos;
}

#if defined(QUILLORA_HAVE_SSE2)
// Whole blocks of 16 start positions while every one of them is a valid
// candidate (s + 15 <= size - L); the loads then end at or before size - 1.
std::size_t RecordMatch::FindSse2(const std::uint8_t* data, std::size_t size, std::size_t s) const {
    const std::size_t L = pattern.size();
    if (size >= L + 15) {
        const std::size_t lastBlock = size - L - 15;
        const __m128i t1 = _mm_set1_epi8(char(target1)), m1 = _mm_set1_epi8(char(mask1));
        const __m128i t2 = _mm_set1_epi8(char(target2)), m2 = _mm_set1_epi8(char(mask2));
        for (; s <= lastBlock; s += 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + s + probe1));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + s + probe2));
            __m128i eq = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, m1), t1),
                                       _mm_cmpeq_epi8(_mm_or_si128(b, m2), t2));
            unsigned bits = unsigned(_mm_movemask_epi8(eq));
            while (bits) {
                std::size_t at = s + unsigned(__builtin_ctz(bits));
                if (Confirm(data + at)) {
                    return at;
                }
                bits &= bits - 1;
            }
        }
    }
    return FindScalar(data, size, s);
}
#else
std::size_t RecordMatch::FindSse2(const std::uint8_t* data, std::size_t size, std::size_t s) const {
    return FindScalar(data, size, s);
}
#endif

#if defined(QUILLORA_HAVE_AVX2_TARGET)
namespace {

// 32 start positions: a bit for each whose two probe bytes match.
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

__attribute__((target("avx2"), always_inline)) inline std::uint64_t Bits64(__m256i lo, __m256i hi) {
    return std::uint64_t(std::uint32_t(_mm256_movemask_epi8(lo))) |
           (std::uint64_t(std::uint32_t(_mm256_movemask_epi8(hi))) << 32);
}

// Blocks of 128, then of 64, start positions while every position of the
// block is a valid candidate (s + width - 1 <= size - L); the loads then end
// at or before size - 1. Returns the first confirmed position, or npos with
// `next` at the first position not yet examined.
template<bool Fold, class Confirm>
__attribute__((target("avx2"))) std::size_t
ScanAvx2(const std::uint8_t* data, std::size_t size, std::size_t L, std::size_t probe1, std::size_t probe2,
         std::uint8_t target1, std::uint8_t mask1, std::uint8_t target2, std::uint8_t mask2,
         const Confirm& confirm, std::size_t& next) {
    const __m256i t1 = _mm256_set1_epi8(char(target1)), m1 = _mm256_set1_epi8(char(mask1));
    const __m256i t2 = _mm256_set1_epi8(char(target2)), m2 = _mm256_set1_epi8(char(mask2));
    const std::uint8_t* p1 = data + probe1;
    const std::uint8_t* p2 = data + probe2;
    const std::size_t last = size - L;
    std::size_t s = 0;
    auto report = [&](std::size_t base, std::uint64_t bits) {
        while (bits) {
            std::size_t at = base + unsigned(__builtin_ctzll(bits));
            if (confirm(at)) {
                return at;
            }
            bits &= bits - 1;
        }
        return RecordMatch::npos;
    };
    for (; last >= 127 && s <= last - 127; s += 128) {
        __m256i e0 = Candidates32<Fold>(p1 + s, p2 + s, t1, m1, t2, m2);
        __m256i e1 = Candidates32<Fold>(p1 + s + 32, p2 + s + 32, t1, m1, t2, m2);
        __m256i e2 = Candidates32<Fold>(p1 + s + 64, p2 + s + 64, t1, m1, t2, m2);
        __m256i e3 = Candidates32<Fold>(p1 + s + 96, p2 + s + 96, t1, m1, t2, m2);
        __m256i any = _mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3));
        if (__builtin_expect(_mm256_testz_si256(any, any), 1)) {
            continue;
        }
        std::size_t at = report(s, Bits64(e0, e1));
        if (at == RecordMatch::npos) {
            at = report(s + 64, Bits64(e2, e3));
        }
        if (at != RecordMatch::npos) {
            return at;
        }
    }
    for (; last >= 63 && s <= last - 63; s += 64) {
        std::size_t at = report(s, Bits64(Candidates32<Fold>(p1 + s, p2 + s, t1, m1, t2, m2),
                                          Candidates32<Fold>(p1 + s + 32, p2 + s + 32, t1, m1, t2, m2)));
        if (at != RecordMatch::npos) {
            return at;
        }
    }
    next = s;
    return RecordMatch::npos;
}

} // namespace

std::size_t RecordMatch::FindAvx2(const std::uint8_t* data, std::size_t size) const {
    auto confirm = [&](std::size_t at) { return Confirm(data + at); };
    std::size_t next = 0;
    std::size_t found = (mask1 | mask2) ? ScanAvx2<true>(data, size, pattern.size(), probe1, probe2, target1,
                                                         mask1, target2, mask2, confirm, next)
                                        : ScanAvx2<false>(data, size, pattern.size(), probe1, probe2, target1,
                                                          mask1, target2, mask2, confirm, next);
    return found != npos ? found : FindSse2(data, size, next);
}
#else
std::size_t RecordMatch::FindAvx2(const std::uint8_t* data, std::size_t size) const {
    return FindSse2(data, size, 0);
}
#endif

std::size_t RecordMatch::Find(const std::uint8_t* data, std::size_t size) const {
    if (pattern.empty() || pattern.size() > size || !data) {
        return npos;
    }
#if defined(QUILLORA_HAVE_AVX2_TARGET)
    if (CpuHasAvx2()) {
        return FindAvx2(data, size);
    }
#endif
    return FindSse2(data, size, 0);
}

std::size_t FindSimple(const std::uint8_t* data, std::size_t size, std::string_view pattern, MatchCase mode) {
    const std::size_t L = pattern.size();
    if (L == 0 || L > size || !data) {
        return RecordMatch::npos;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(pattern.data());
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
                if (kUpper[data[i]] == kUpper[p[0]]) {
                    found = i;
                    break;
                }
            }
        }
        if (found == RecordMatch::npos) {
            return RecordMatch::npos;
        }
        bool equal = true;
        for (std::size_t i = 0; i < L && equal; ++i) {
            equal =
                mode == MatchCase::Exact ? data[found + i] == p[i] : kUpper[data[found + i]] == kUpper[p[i]];
        }
        if (equal) {
            return found;
        }
        s = found + 1;
    }
    return RecordMatch::npos;
}

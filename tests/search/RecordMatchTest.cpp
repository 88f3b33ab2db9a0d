#include "search/RecordMatch.h"

#include "search/CasePairs.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t npos = RecordMatch::npos;

std::size_t FindIn(std::string_view record, std::string_view pattern, MatchCase mode) {
    return RecordMatch(pattern, mode)
        .Find(reinterpret_cast<const std::uint8_t*>(record.data()), record.size());
}

// Record bytes that end exactly where an unreadable page begins.
class GuardedBuffer {
public:
    GuardedBuffer() {
        page = std::size_t(::sysconf(_SC_PAGESIZE));
        base = static_cast<std::uint8_t*>(
            ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ::mprotect(base + page, page, PROT_NONE);
    }
    ~GuardedBuffer() { ::munmap(base, 2 * page); }
    const std::uint8_t* Place(std::string_view bytes) {
        std::uint8_t* at = base + page - bytes.size();
        std::memcpy(at, bytes.data(), bytes.size());
        return at;
    }

private:
    std::size_t page;
    std::uint8_t* base;
};

} // namespace

TEST(RecordMatchTest, FoldsLettersAndFindsTheFirstOccurrence) {
    struct Case {
        std::string record, pattern;
        MatchCase mode;
        std::size_t expected;
    };
    const std::string header("\x00\x05\xFF\xFF\x00\x00\x00\x0C", 8);
    const Case cases[] = {
        {"The CAFE", "cafe", MatchCase::Ignore, 4},
        {"a Cafe", "cafe", MatchCase::Ignore, 2},
        {"cafe", "CAFE", MatchCase::Ignore, 0},
        {"CAFE Cafe cafe", "cafe", MatchCase::Exact, 10},
        {"CAFE Cafe", "cafe", MatchCase::Exact, npos},
        {"Caf\xC3\xA9 Cafe", "caf\xC3\xA9", MatchCase::Ignore, 0},
        {"Caf\xC3\xA9 Cafe", "caf\xC3\xA9", MatchCase::Exact, npos},
        {"CAF\xC3\x89", "caf\xC3\xA9", MatchCase::Ignore, 0}, // É folds to é
        {"CAF\xC3\x89", "caf\xC3\xA9", MatchCase::Exact, npos},
        {"cafe", "caf\xC3\xA9", MatchCase::Ignore, npos},
        {"x@y", "x`y", MatchCase::Ignore, npos}, // 0x40 and 0x60 differ only in bit 5
        {"[{]", "{", MatchCase::Ignore, 1},
        {"a^b", "A~B", MatchCase::Ignore, npos},
        {"cafcafe", "cafe", MatchCase::Ignore, 3},
        {"cafe cafe", "cafe", MatchCase::Ignore, 0},
        {"caf", "cafe", MatchCase::Ignore, npos},
        {"", "a", MatchCase::Ignore, npos},
        {"abc", "", MatchCase::Ignore, npos},
        {header + "Title", std::string("\x00\x0C", 2), MatchCase::Exact, 6},
        {header + "Title", std::string("\xFF\xFF\x00", 3), MatchCase::Ignore, 2},
        {std::string(100, 'a') + "b", std::string(40, 'A') + "B", MatchCase::Ignore, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("record \"" + c.record + "\" pattern \"" + c.pattern + "\"");
        EXPECT_EQ(FindIn(c.record, c.pattern, c.mode), c.expected);
        EXPECT_EQ(FindSimple(reinterpret_cast<const std::uint8_t*>(c.record.data()), c.record.size(),
                             c.pattern, c.mode),
                  c.expected);
    }
}

// Beyond ASCII, letters fold in their one-to-one pairs of equal UTF-8
// length; a mix of the two forms' bytes is neither letter.
TEST(RecordMatchTest, FoldsUtf8LettersInPairs) {
    struct Case {
        std::string record, pattern;
        std::size_t expected; // without match case; with it, only exact bytes match
    };
    const Case cases[] = {
        {"Herr M\xC3\xBCller", "M\xC3\x9CLLER", 5},       // ü Ü
        {"na\xC3\xAFve CR\xC3\x88ME", "cr\xC3\xA8me", 7}, // è È
        {"\xC5\xB8 y", "\xC3\xBF", 0},                    // ÿ Ÿ: other lead byte
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "\xC5\x82\xC3\x93"
         "D\xC5\xB9",
         0}, // Łódź (Latin Extended-A)
        {"\xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91", "\xCE\xB1\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",
         npos}, // ΑΘΗΝΑ / αθήνα: Η is not ή
        {"\xCE\x91\xCE\x98\xCE\x89\xCE\x9D\xCE\x91", "\xCE\xB1\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", 0}, // ΑΘΉΝΑ
        {"x \xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90",
         "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", 2}, // МОСКВА
        {"\xD1\xA0", "\xD1\x80", npos}, // р (D1 80) and Р (D0 A0) mixed into Ѡ (D1 A0)
        {"\xD0\x80", "\xD1\x80", npos}, // ... or into Ѐ (D0 80)
        {"\xCF\x82", "\xCE\xA3", npos}, // the final sigma has no pair
        {"STRASSE",
         "stra\xC3\x9F"
         "e",
         npos},                                           // nor has ß
        {"\xE2\x84\xAA", "k", npos},                      // the Kelvin sign is not K
        {"\xE1\xBA\xA0 \xEF\xBC\xA1", "\xEF\xBD\x81", 4}, // three bytes: Ａ ａ
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", 0},      // four bytes: Deseret
        {std::string(30, 'x') + "\xC3\x89t\xC3\xA9 \xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", 30},
        {std::string(30, 'x') + "Tr\xC3\xA8s", std::string(20, 'X') + "TR\xC3\x88S", 10},
        {"\xC3", "\xC3", 0}, // a cut-off sequence compares exactly
        {"\xC3\x89", "\xC3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("record \"" + c.record + "\" pattern \"" + c.pattern + "\"");
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.record.data());
        EXPECT_EQ(FindIn(c.record, c.pattern, MatchCase::Ignore), c.expected);
        EXPECT_EQ(FindSimple(data, c.record.size(), c.pattern, MatchCase::Ignore), c.expected);
        const std::size_t exact = c.record.find(c.pattern);
        EXPECT_EQ(FindIn(c.record, c.pattern, MatchCase::Exact), exact);
        EXPECT_EQ(FindSimple(data, c.record.size(), c.pattern, MatchCase::Exact), exact);
    }
    EXPECT_TRUE(RecordMatch("M\xC3\x9CLLER", MatchCase::Ignore).FoldsBeyondAscii());
    EXPECT_FALSE(RecordMatch("M\xC3\x9CLLER", MatchCase::Exact).FoldsBeyondAscii());
    EXPECT_FALSE(RecordMatch("\xE2\x82\xAC"
                             "12 Stra\xC3\x9F"
                             "e",
                             MatchCase::Ignore)
                     .FoldsBeyondAscii());
}

TEST(RecordMatchTest, CasePartnersArePairsOfEqualLength) {
    const std::pair<char32_t, char32_t> pairs[] = {
        {U'\u00C9', U'\u00E9'}, {U'\u0178', U'\u00FF'}, {U'\u0141', U'\u0142'},        {U'\u03A3', U'\u03C3'},
        {U'\u0391', U'\u03B1'}, {U'\u0401', U'\u0451'}, {U'\u0420', U'\u0440'},        {U'\u0531', U'\u0561'},
        {U'\u1EA0', U'\u1EA1'}, {U'\uFF21', U'\uFF41'}, {U'\U00010400', U'\U00010428'}};
    for (const auto& [capital, small] : pairs) {
        EXPECT_EQ(CasePartner(capital), small) << std::hex << std::uint32_t(capital);
        EXPECT_EQ(CasePartner(small), capital) << std::hex << std::uint32_t(small);
    }
    // One-way mappings, letters whose partner is longer or shorter, ASCII.
    for (char32_t none : {U'\u00DF', U'\u03C2', U'\u212A', U'\u0130', U'\u0131', U'\u017F', U'\u0250',
                          U'\u00B5', U'A', U'z', U'\u00D7', U'\u20AC'}) {
        EXPECT_EQ(CasePartner(none), 0u) << std::hex << std::uint32_t(none);
    }
}

TEST(RecordMatchTest, NeverReadsPastTheRecordAtAnyLengthOrTail) {
    GuardedBuffer buffer;
    const std::string patterns[] = {"q",
                                    "zQ",
                                    "cafe",
                                    "Harbour Cafe Extra!",
                                    "sixteen bytes ok",
                                    std::string(32, 'k'),
                                    std::string(70, 'k') + "Z",
                                    "\xC3\x89k",
                                    "k\xD0\x9C\xD0\x9E\xD1\x81\xD0\xBA\xD0\xB2\xD0\x90k"};
    // A sample of the filler makes every byte of the pattern common, so that
    // the scan tests more of them (up to four) than with the stand-in table.
    ByteCounts filler{};
    filler['k'] = 1000;
    const ByteCounts* const samples[] = {nullptr, &filler};
    for (const std::string& pattern : patterns) {
        for (const ByteCounts* counts : samples) {
            for (MatchCase mode : {MatchCase::Exact, MatchCase::Ignore}) {
                RecordMatch match(pattern, mode, counts);
                for (std::size_t size = 0; size <= 300; ++size) {
                    SCOPED_TRACE(testing::Message() << "pattern " << pattern << " size " << size << " probes "
                                                    << match.ProbeCount());
                    std::string text(size, 'k');
                    // A match cut off by the end of the record: every tail path
                    // must stop at the last byte without finding it.
                    std::size_t cut = std::min(size, pattern.size() - 1);
                    text.replace(size - cut, cut, pattern.substr(0, cut));
                    const std::uint8_t* at = buffer.Place(text);
                    EXPECT_EQ(match.Find(at, size), FindSimple(at, size, pattern, mode));
                    if (size >= pattern.size()) {
                        text.replace(size - pattern.size(), pattern.size(), pattern);
                        at = buffer.Place(text);
                        EXPECT_EQ(match.Find(at, size), FindSimple(at, size, pattern, mode));
                        EXPECT_NE(match.Find(at, size), npos);
                    }
                }
            }
        }
    }
}

TEST(RecordMatchTest, AgreesWithTheReferenceLoopOnRandomRecords) {
    std::mt19937 random(20240611);
    // Few distinct bytes so that candidates and near-misses are common.
    // Lead and continuation bytes of letters in pairs (é É, ÿ Ÿ, р Р) are
    // mixed freely, so that both forms and their mixtures occur.
    const std::string alphabet("aAbBcCzZ@`[{ \x00\xC3\xA9\x89\xBF\xC5\xB8\xD0\xD1\xA0\x80\xE2\x82\xAC", 27);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(random); };
    for (int round = 0; round < 20000; ++round) {
        std::string record(pick(round % 10 == 0 ? 400 : 90), ' ');
        for (char& c : record) {
            c = alphabet[pick(alphabet.size() - 1)];
        }
        std::string pattern;
        if (!record.empty() && pick(3) != 0) {
            std::size_t from = pick(record.size() - 1);
            // Now and then longer than one 16-byte compare.
            const std::size_t longest = round % 8 == 0 ? 40 : 8;
            pattern = record.substr(from, 1 + pick(std::min<std::size_t>(longest, record.size() - from - 1)));
            for (char& c : pattern) {
                if (pick(2) == 0 && std::isalpha(static_cast<unsigned char>(c))) {
                    c = char(c ^ 0x20);
                }
            }
            // Now and then a whole letter in its other form.
            const std::pair<std::string, std::string> forms[] = {
                {"\xC3\xA9", "\xC3\x89"}, {"\xC3\xBF", "\xC5\xB8"}, {"\xD1\x80", "\xD0\xA0"}};
            for (const auto& [a, b] : forms) {
                for (std::size_t at = pattern.find(a); at != std::string::npos && pick(2) == 0;
                     at = pattern.find(a, at + 2)) {
                    pattern.replace(at, 2, b);
                }
            }
        } else {
            pattern.resize(1 + pick(4));
            for (char& c : pattern) {
                c = alphabet[pick(alphabet.size() - 1)];
            }
        }
        // The record as its own sample now and then: its common bytes make
        // the scan test three or four probe bytes.
        const auto* data = reinterpret_cast<const std::uint8_t*>(record.data());
        ByteCounts counts{};
        CountBytes(data, record.size(), counts);
        for (MatchCase mode : {MatchCase::Exact, MatchCase::Ignore}) {
            ASSERT_EQ(RecordMatch(pattern, mode, round % 2 ? &counts : nullptr).Find(data, record.size()),
                      FindSimple(data, record.size(), pattern, mode))
                << "round " << round << " mode " << int(mode);
        }
    }
}

// The probes come from the sample: its rarest bytes, and more of them where
// even those are common.
TEST(RecordMatchTest, ChoosesProbesByTheSampledFrequencies) {
    auto countsOf = [](const std::string& text) {
        ByteCounts counts{};
        CountBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), counts);
        return counts;
    };
    std::string english;
    for (int i = 0; i < 200; ++i) {
        english += "to the harbour by the old quay, and the lantern near the sea. ";
    }
    const ByteCounts prose = countsOf(english);
    const ByteCounts zeds = countsOf(std::string(5000, 'z') + english);
    struct Case {
        std::string pattern;
        const ByteCounts* counts;
        MatchCase mode;
        std::size_t first, count; // the first probe's position and the number of probes
    };
    const Case cases[] = {
        {"zanzibar", &prose, MatchCase::Exact, 0, 2}, // z never seen: two probes are plenty
        {"zanzibar", &zeds, MatchCase::Exact, 4, 2},  // with z the commonest byte: i, never seen
        {"e e e", &prose, MatchCase::Exact, 0, 4},    // every byte common: four
        {"e e e", &prose, MatchCase::Ignore, 0, 4},
        {"to the sea", &prose, MatchCase::Ignore, 7, 3}, // s only in "sea": three are enough
        {"q", &prose, MatchCase::Ignore, 0, 1},
        {"ab", &prose, MatchCase::Exact, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        RecordMatch match(c.pattern, c.mode, c.counts);
        EXPECT_EQ(match.ProbeAt(0), c.first);
        EXPECT_EQ(match.ProbeCount(), c.count);
    }
    // Without a sample (or with an empty one) the English table stands in.
    const ByteCounts none{};
    EXPECT_EQ(RecordMatch("zanzibar", MatchCase::Exact, &none).ProbeAt(0), 0u);
}

#include "search/RecordMatch.h"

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

TEST(RecordMatchTest, FoldsOnlyAsciiLettersAndFindsTheFirstOccurrence) {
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
        {"CAF\xC3\x89", "caf\xC3\xA9", MatchCase::Ignore, npos}, // É is not folded to é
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

TEST(RecordMatchTest, NeverReadsPastTheRecordAtAnyLengthOrTail) {
    GuardedBuffer buffer;
    const std::string patterns[] = {"q",
                                    "zQ",
                                    "cafe",
                                    "Harbour Cafe Extra!",
                                    "sixteen bytes ok",
                                    std::string(32, 'k'),
                                    std::string(70, 'k') + "Z"};
    for (const std::string& pattern : patterns) {
        for (MatchCase mode : {MatchCase::Exact, MatchCase::Ignore}) {
            RecordMatch match(pattern, mode);
            for (std::size_t size = 0; size <= 300; ++size) {
                SCOPED_TRACE(testing::Message() << "pattern " << pattern << " size " << size);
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

TEST(RecordMatchTest, AgreesWithTheReferenceLoopOnRandomRecords) {
    std::mt19937 random(20240611);
    // Few distinct bytes so that candidates and near-misses are common.
    const std::string alphabet("aAbBcCzZ@`[{ \x00\xC3\xA9\xE2\x82\xAC", 19);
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
        } else {
            pattern.resize(1 + pick(4));
            for (char& c : pattern) {
                c = alphabet[pick(alphabet.size() - 1)];
            }
        }
        for (MatchCase mode : {MatchCase::Exact, MatchCase::Ignore}) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(record.data());
            ASSERT_EQ(RecordMatch(pattern, mode).Find(data, record.size()),
                      FindSimple(data, record.size(), pattern, mode))
                << "round " << round << " mode " << int(mode);
        }
    }
}

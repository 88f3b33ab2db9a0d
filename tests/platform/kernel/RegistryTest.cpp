#include "platform/kernel/Registry.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/RegFile.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace plat;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

std::vector<BYTE> Utf16Data(std::u16string_view s, bool terminator = true) {
    std::vector<BYTE> d;
    for (char16_t c : s) {
        d.push_back(BYTE(c));
        d.push_back(BYTE(c >> 8));
    }
    if (terminator)
        d.insert(d.end(), {0, 0});
    return d;
}

std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Registry files in a temporary folder for the test's duration.
class RegistryTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    ScopedEnv machine{"XDG_CONFIG_DIRS", (dir.path() / "etc").string()};

    std::filesystem::path UserFile() const { return paths::UserRegistryFile(); }

    Hkey Create(std::u16string_view path) {
        Hkey k;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &k, nullptr), 0);
        return k;
    }
    static LONG Set(Hkey k, std::u16string_view name, DWORD type, const std::vector<BYTE>& d) {
        return RegSetValueExW(k, name, type, d.data(), DWORD(d.size()));
    }
    static std::optional<std::pair<DWORD, std::vector<BYTE>>> Query(Hkey k, std::u16string_view name) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(k, name, &type, nullptr, &size) != 0)
            return std::nullopt;
        std::vector<BYTE> d(size);
        EXPECT_EQ(RegQueryValueExW(k, name, &type, d.data(), &size), 0);
        return std::make_pair(type, d);
    }
};

} // namespace

// ---- the text format ----

TEST(RegFile, ReadsEveryValueFormAndWritesUnchangedFileBackByteForByte) {
    const std::string text = "REGEDIT4\n"
                             "; kept comment\n"
                             "\n"
                             "[HKEY_LOCAL_MACHINE\\Other]\n"
                             "\"Foreign\"=\"not ours\"\n"
                             "\n"
                             "[HKEY_CURRENT_USER\\Software\\Harborlane\\Quillora]\n"
                             "\"LastDB\"=\"C:\\\\a \\\"b\\\" \xC3\xA9\"\n"
                             "\"MaxSearchItems\"=dword:00000064\n"
                             "\"Blob\"=hex:01,02,\\\n"
                             "  ff\n"
                             "\"Expand\"=hex(2):41,00,00,00\n"
                             "\"Multi\"=hex(7):00,00\n"
                             "\"Odd\"=hex(1234abcd):\n"
                             "@=\"default\"\n"
                             "  \"Spaced\" = dword:1f   \n";
    RegFile f(u"HKEY_CURRENT_USER");
    f.Parse(text);
    EXPECT_EQ(f.Serialize(), text);
    EXPECT_EQ(f.UnreadLineCount(), 0u);

    auto key = f.FindKey(u"software\\HARBORLANE\\quillora");
    ASSERT_TRUE(key);
    struct Expect {
        std::u16string name;
        DWORD type;
        std::vector<BYTE> data;
    };
    const Expect expected[] = {
        {u"LastDB", REG_SZ, Utf16Data(u"C:\\a \"b\" \u00E9")},
        {u"MaxSearchItems", REG_DWORD, {0x64, 0, 0, 0}},
        {u"Blob", REG_BINARY, {1, 2, 0xFF}},
        {u"Expand", REG_EXPAND_SZ, {0x41, 0, 0, 0}},
        {u"Multi", REG_MULTI_SZ, {0, 0}},
        {u"Odd", 0x1234abcd, {}},
        {u"", REG_SZ, Utf16Data(u"default")},
        {u"Spaced", REG_DWORD, {0x1F, 0, 0, 0}},
    };
    const auto& values = f.Values(*key);
    ASSERT_EQ(values.size(), std::size(expected));
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(values[i].name, expected[i].name);
        EXPECT_EQ(values[i].type, expected[i].type);
        EXPECT_EQ(values[i].data, expected[i].data);
    }
    // The other root's section is not a key of this one.
    EXPECT_FALSE(f.FindKey(u"Other"));
}

TEST(RegFile, KeepsByteOrderMarkAndLineEnds) {
    const std::string texts[] = {
        "\xEF\xBB\xBFREGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:1\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=dword:1\rstray\n",
        "REGEDIT4\r\n[HKEY_CURRENT_USER\\K]\r\n\"a\"=dword:1\r\n",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        RegFile f(u"HKEY_CURRENT_USER");
        f.Parse(text);
        EXPECT_EQ(f.Serialize(), text);
        EXPECT_TRUE(f.FindValue(*f.FindKey(u"K"), u"a") || text.find("stray") != std::string::npos);
    }
}

TEST(RegFile, ChangesOnlyTheLinesOfChangedValues) {
    const std::string text = "REGEDIT4\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER\\A]\r\n"
                             "\"x\"=dword:00000001\r\n"
                             "\"y\" = dword:2\r\n"
                             "garbage line\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER\\B]\r\n";
    RegFile f(u"HKEY_CURRENT_USER");
    f.Parse(text);
    EXPECT_EQ(f.UnreadLineCount(), 1u);
    const auto a = *f.FindKey(u"A");
    f.SetValue(a, u"x", REG_DWORD, {5, 0, 0, 0});
    f.SetValue(a, u"new", REG_SZ, Utf16Data(u"n"));
    // The root exists without a section; its first value gives it one.
    EXPECT_FALSE(f.FindKey(u"C"));
    f.SetValue(*f.FindKey(u""), u"z", REG_BINARY, {});
    EXPECT_EQ(f.Serialize(), "REGEDIT4\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER\\A]\r\n"
                             "\"x\"=dword:00000005\r\n"
                             "\"y\" = dword:2\r\n"
                             "\"new\"=\"n\"\r\n"
                             "garbage line\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER\\B]\r\n"
                             "\r\n"
                             "[HKEY_CURRENT_USER]\r\n"
                             "\"z\"=hex:\r\n");
}

TEST(RegFile, WritesEachValueInAFormThatReadsBackExactly) {
    std::vector<BYTE> longBlob(200);
    for (std::size_t i = 0; i < longBlob.size(); ++i)
        longBlob[i] = BYTE(i * 7);
    struct Case {
        std::u16string name;
        DWORD type;
        std::vector<BYTE> data;
        std::string line; // the start of the written line
    };
    const Case cases[] = {
        {u"s", REG_SZ, Utf16Data(u"a\"b\\c \u20AC"), "\"s\"=\"a\\\"b\\\\c \xE2\x82\xAC\""},
        {u"q\"\\", REG_DWORD, {0x64, 0, 0, 0}, "\"q\\\"\\\\\"=dword:00000064"},
        {u"", REG_SZ, Utf16Data(u""), "@=\"\""},
        {u"b", REG_BINARY, {0xF4, 0xFF, 0x00}, "\"b\"=hex:f4,ff,00"},
        {u"e", REG_EXPAND_SZ, Utf16Data(u"%X%"), "\"e\"=hex(2):25,00,58,00,25,00,00,00"},
        {u"m", REG_MULTI_SZ, {0, 0, 0, 0}, "\"m\"=hex(7):00,00,00,00"},
        // Text the string form cannot carry exactly.
        {u"noterm", REG_SZ, Utf16Data(u"ab", false), "\"noterm\"=hex(1):61,00,62,00"},
        {u"newline", REG_SZ, Utf16Data(u"a\nb"), "\"newline\"=hex(1):"},
        {u"surrogate", REG_SZ, Utf16Data(u"\xD800"), "\"surrogate\"=hex(1):00,d8,00,00"},
        {u"inner0", REG_SZ, Utf16Data(std::u16string(u"a\0b", 3)), "\"inner0\"=hex(1):"},
        {u"short", REG_DWORD, {1, 2}, "\"short\"=hex(4):01,02"},
        {u"none", REG_NONE, {}, "\"none\"=hex(0):"},
        {u"long", REG_BINARY, longBlob, "\"long\"=hex:00,07,0e,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RegFile f(u"HKEY_CURRENT_USER");
        const auto key = f.AddKey(u"K");
        f.SetValue(key, c.name, c.type, c.data);
        const std::string text = f.Serialize();
        EXPECT_NE(text.find("\n" + c.line), std::string::npos) << text;
        std::istringstream lines(text);
        for (std::string l; std::getline(lines, l);)
            EXPECT_LE(l.size(), 80u);

        RegFile back(u"HKEY_CURRENT_USER");
        back.Parse(text);
        EXPECT_EQ(back.UnreadLineCount(), 0u);
        const auto* v = back.FindValue(*back.FindKey(u"k"), c.name);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->type, c.type);
        EXPECT_EQ(v->data, c.data);
    }
}

TEST(RegFile, KeepsLinesItCannotReadAndLetsTheLastDuplicateWin) {
    const std::string bad[] = {
        "\"a\"=dword:xyz",
        "\"a\"=dword:123456789",
        "\"a\"=\"unterminated",
        "\"a\"=\"x\" trailing",
        "\"a\"=hex:1,zz",
        "\"a\"=hex:123",
        "\"a\"=hex:01,,02",
        "\"a\"=hex(zz):01",
        "\"a\"=hex:01,\\", // continuation past the end of the file
        "\"a\"=\"bad \\q escape\"",
        "\"a\"=\"\xC3\x28\"",
        "\"a\"=-",
        "\"a\"",
        "[HKEY_CURRENT_USER\\Unclosed",
    };
    for (const auto& line : bad) {
        SCOPED_TRACE(line);
        const std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n" + line + "\n";
        RegFile f(u"HKEY_CURRENT_USER");
        f.Parse(text);
        EXPECT_GE(f.UnreadLineCount(), 1u);
        EXPECT_TRUE(f.Values(*f.FindKey(u"K")).empty());
        f.SetValue(*f.FindKey(u"K"), u"b", REG_DWORD, {1, 0, 0, 0});
        EXPECT_NE(f.Serialize().find(line + "\n"), std::string::npos);
    }

    RegFile f(u"HKEY_CURRENT_USER");
    f.Parse(
        "\"orphan\"=dword:1\n[HKEY_CURRENT_USER\\K]\n\"v\"=dword:1\n\"v\"=dword:2\n[hkey_current_user\\k]\n"
        "\"w\"=dword:3\n");
    const auto key = *f.FindKey(u"K");
    ASSERT_EQ(f.Values(key).size(), 2u);
    EXPECT_EQ(f.FindValue(key, u"v")->data[0], 2);
    // A change goes to the line that wins on the next reading.
    f.SetValue(key, u"v", REG_DWORD, {9, 0, 0, 0});
    RegFile back(u"HKEY_CURRENT_USER");
    back.Parse(f.Serialize());
    EXPECT_EQ(back.FindValue(*back.FindKey(u"k"), u"v")->data[0], 9);
    EXPECT_EQ(back.FindValue(*back.FindKey(u"k"), u"w")->data[0], 3);
}

TEST(RegFile, NormalisesKeyPaths) {
    EXPECT_EQ(NormaliseKeyPath(u"\\Software\\X\\"), u"Software\\X");
    EXPECT_EQ(NormaliseKeyPath(u""), u"");
    EXPECT_FALSE(NormaliseKeyPath(u"a\\\\b"));
    EXPECT_FALSE(NormaliseKeyPath(u"a\nb"));
}

// ---- the registry calls ----

TEST_F(RegistryTest, CreatesKeysPersistsValuesAndReadsThemBackInFileOrder) {
    DWORD how = 0;
    Hkey k;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Harborlane\\Quillora", 0, KEY_ALL_ACCESS, &k, &how),
        0);
    EXPECT_EQ(how, REG_CREATED_NEW_KEY);
    EXPECT_EQ(Set(k, u"Zeta", REG_SZ, Utf16Data(u"z")), 0);
    EXPECT_EQ(Set(k, u"alpha", REG_DWORD, {0x64, 0, 0, 0}), 0);
    EXPECT_EQ(Set(k, u"Alpha", REG_BINARY, {1, 2, 3}), 0);
    EXPECT_EQ(RegCloseKey(k), 0);

    struct stat st {};
    ASSERT_EQ(stat(UserFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(UserFile().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(ReadText(UserFile()), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Harborlane\\Quillora]\n"
                                    "\"Zeta\"=\"z\"\n\"alpha\"=dword:00000064\n\"Alpha\"=hex:01,02,03\n");

    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\harborlane\\QUILLORA", 0, KEY_ALL_ACCESS, &k, &how),
        0);
    EXPECT_EQ(how, REG_OPENED_EXISTING_KEY);
    DWORD maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(k, &maxName, &maxData), 0);
    EXPECT_EQ(maxName, 5u);
    EXPECT_EQ(maxData, 4u);

    const std::u16string names[] = {u"Zeta", u"alpha", u"Alpha"};
    for (DWORD i = 0; i < 3; ++i) {
        char16_t name[6];
        DWORD nameChars = 6, type = 0, size = 16;
        BYTE data[16];
        ASSERT_EQ(RegEnumValueW(k, i, name, &nameChars, &type, data, &size), 0);
        EXPECT_EQ(std::u16string(name, nameChars), names[i]);
        EXPECT_EQ(name[nameChars], 0);
    }
    char16_t name[8];
    DWORD nameChars = 8, size = 0;
    EXPECT_EQ(RegEnumValueW(k, 3, name, &nameChars, nullptr, nullptr, &size), LONG(ERROR_NO_MORE_ITEMS));
    RegCloseKey(k);
}

TEST_F(RegistryTest, ReportsShortBuffersMissingKeysAndBadHandles) {
    Hkey k = Create(u"K");
    ASSERT_EQ(Set(k, u"name", REG_BINARY, {1, 2, 3, 4, 5}), 0);

    char16_t name[5];
    DWORD nameChars = 4, type = 0, size = 0;
    EXPECT_EQ(RegEnumValueW(k, 0, name, &nameChars, &type, nullptr, &size), ERROR_MORE_DATA);
    nameChars = 5;
    BYTE data[4];
    size = 4;
    EXPECT_EQ(RegEnumValueW(k, 0, name, &nameChars, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    size = 4;
    EXPECT_EQ(RegQueryValueExW(k, u"name", &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(RegQueryValueExW(k, u"NAME", &type, nullptr, &size), LONG(ERROR_FILE_NOT_FOUND));

    Hkey other;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Missing", 0, KEY_READ, &other), LONG(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(other);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"a\\\\b", 0, KEY_READ, &other), EINVAL);
    EXPECT_EQ(Set(k, u"bad\nname", REG_DWORD, {0, 0, 0, 0}), EINVAL);
    EXPECT_EQ(RegSetValueExW(k, u"big", REG_BINARY, data, kRegMaxValueBytes + 1), E2BIG);

    // Relative to an open key; a read-only handle refuses writes.
    Hkey sub = Create(u"K\\Sub");
    Hkey readOnly;
    ASSERT_EQ(RegOpenKeyExW(k, u"sub", 0, KEY_READ, &readOnly), 0);
    EXPECT_EQ(Set(readOnly, u"x", REG_DWORD, {0, 0, 0, 0}), EACCES);
    RegCloseKey(readOnly);
    RegCloseKey(sub);

    ASSERT_EQ(RegCloseKey(k), 0);
    EXPECT_EQ(RegCloseKey(k), EBADF);
    EXPECT_EQ(RegQueryValueExW(k, u"name", &type, nullptr, &size), EBADF);
    // The slot is reused under a new generation; the old handle stays refused.
    Hkey again = Create(u"K");
    EXPECT_NE(again, k);
    EXPECT_EQ(RegQueryValueExW(k, u"name", &type, nullptr, &size), EBADF);
    EXPECT_EQ(RegQueryValueExW(again, u"name", &type, nullptr, &size), 0);
    RegCloseKey(again);
}

TEST_F(RegistryTest, OpensParentsOfExistingKeysAndTheRootItself) {
    dir.Write("config/quillora/registry.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\A\\B\\C]\n\"v\"=dword:7\n");
    Hkey k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"a\\b", 0, KEY_READ, &k), 0);
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"", 0, KEY_READ, &k), 0);
    RegCloseKey(k);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"A\\BC", 0, KEY_READ, &k), LONG(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, LocalMachineIsReadAndNeverWritten) {
    const std::string text =
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\PMail\\Attachments]\n\"TopDir\"=\"/srv/top\"\n";
    const auto file = dir.Write("etc/quillora/registry.reg", text);
    Hkey k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"PMail\\Attachments", 0, KEY_READ, &k), 0);
    EXPECT_EQ(Query(k, u"TopDir")->second, Utf16Data(u"/srv/top"));
    RegCloseKey(k);

    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"PMail\\Attachments", 0, KEY_ALL_ACCESS, &k, nullptr), 0);
    EXPECT_EQ(Set(k, u"TopDir", REG_SZ, Utf16Data(u"x")), EACCES);
    RegCloseKey(k);
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"New", 0, KEY_ALL_ACCESS, &k, nullptr), EACCES);
    EXPECT_EQ(ReadText(file), text);
    EXPECT_FALSE(std::filesystem::exists(UserFile()));
}

TEST_F(RegistryTest, RewritesOnlyWhenAValueChangesAndKeepsWhatItDoesNotHold) {
    const std::string before = "REGEDIT4\n; mine\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:1\n"
                               "\"broken\"=dword:xyz\n\"other\"=hex(7):41,00,00,00,00,00\n";
    dir.Write("config/quillora/registry.reg", before);
    Hkey k = Create(u"K");
    struct stat st {};
    ASSERT_EQ(stat(UserFile().c_str(), &st), 0);
    const ino_t inode = st.st_ino;
    EXPECT_EQ(Set(k, u"a", REG_DWORD, {1, 0, 0, 0}), 0);
    ASSERT_EQ(stat(UserFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);

    EXPECT_EQ(Set(k, u"a", REG_DWORD, {2, 0, 0, 0}), 0);
    RegCloseKey(k);
    EXPECT_EQ(ReadText(UserFile()), "REGEDIT4\n; mine\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:00000002\n"
                                    "\"broken\"=dword:xyz\n\"other\"=hex(7):41,00,00,00,00,00\n");
}

TEST_F(RegistryTest, AFileThatCannotBeReadIsNeverReplaced) {
    std::filesystem::create_directories(UserFile().parent_path());
    {
        // Sparse, larger than the registry accepts.
        std::ofstream(UserFile()).close();
        std::filesystem::resize_file(UserFile(), kRegMaxFileBytes + 1);
    }
    Hkey k;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"K", 0, KEY_ALL_ACCESS, &k, nullptr), EFBIG);
    EXPECT_EQ(std::filesystem::file_size(UserFile()), kRegMaxFileBytes + 1);

    std::filesystem::remove(UserFile());
    std::filesystem::create_directory(UserFile());
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"K", 0, KEY_ALL_ACCESS, &k, nullptr), EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(UserFile()));

    std::filesystem::remove(UserFile());
    const std::string utf16("\xFF\xFE[\0H\0", 6);
    dir.Write("config/quillora/registry.reg", utf16);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"K", 0, KEY_ALL_ACCESS, &k, nullptr), EILSEQ);
    EXPECT_EQ(ReadText(UserFile()), utf16);
}

TEST_F(RegistryTest, AFailedWriteLeavesFileAndValueAsTheyWere) {
    Hkey k = Create(u"K");
    ASSERT_EQ(Set(k, u"v", REG_DWORD, {1, 0, 0, 0}), 0);
    const std::string before = ReadText(UserFile());
    const auto folder = UserFile().parent_path();

    // A full disk: the file size limit makes the write fail part-way.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::vector<BYTE> big(4096, 0xAB);
        const LONG r = Set(k, u"big", REG_BINARY, big);
        DWORD type = 0, size = 0;
        const bool untouched =
            RegQueryValueExW(k, u"big", &type, nullptr, &size) == LONG(ERROR_FILE_NOT_FOUND);
        _exit(r == EFBIG && untouched ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadText(UserFile()), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
        << "temporary file left behind";

    if (geteuid() != 0) {
        // A read-only folder (permissions do not bind the superuser).
        std::filesystem::permissions(folder,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_EQ(Set(k, u"v", REG_DWORD, {2, 0, 0, 0}), EACCES);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        EXPECT_EQ(Query(k, u"v")->second[0], 1);
        EXPECT_EQ(ReadText(UserFile()), before);
    }
    RegCloseKey(k);

    // The settings folder's place is taken by a file.
    TempDir other;
    ScopedEnv elsewhere{"XDG_CONFIG_HOME", (other.path() / "blocked").string()};
    other.Write("blocked", "not a folder");
    Hkey blocked;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"K", 0, KEY_ALL_ACCESS, &blocked, nullptr), ENOTDIR);
}

TEST_F(RegistryTest, FollowsALinkedSettingsFile) {
    const auto real = dir.Write("dotfiles/registry.reg", "REGEDIT4\n");
    std::filesystem::create_directories(UserFile().parent_path());
    std::filesystem::create_symlink(real, UserFile());
    Hkey k = Create(u"K");
    EXPECT_EQ(Set(k, u"v", REG_DWORD, {1, 0, 0, 0}), 0);
    RegCloseKey(k);
    EXPECT_TRUE(std::filesystem::is_symlink(UserFile()));
    EXPECT_NE(ReadText(real).find("\"v\"=dword:00000001"), std::string::npos);

    // A link whose target is not there yet (a relative one, through a
    // second link) is followed too, and the target made.
    std::filesystem::remove(UserFile());
    std::filesystem::create_symlink("../../dotfiles/new/link", UserFile());
    std::filesystem::create_directories(dir.path() / "dotfiles" / "new");
    std::filesystem::create_symlink("settings.reg", dir.path() / "dotfiles" / "new" / "link");
    k = Create(u"K");
    EXPECT_EQ(Set(k, u"w", REG_DWORD, {2, 0, 0, 0}), 0);
    RegCloseKey(k);
    EXPECT_TRUE(std::filesystem::is_symlink(UserFile()));
    EXPECT_NE(ReadText(dir.path() / "dotfiles" / "new" / "settings.reg").find("\"w\"=dword:00000002"),
              std::string::npos);
}

// What stands in the place of a file the program reads but did not make is
// never waited on: a FIFO is refused at once, not read when a writer comes.
TEST_F(RegistryTest, AFifoInAFilesPlaceIsRefusedAtOnce) {
    Hkey k;
    EXPECT_TRUE(testing_support::ReturnsWithoutAWriter(UserFile(), [&] {
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"K", 0, KEY_ALL_ACCESS, &k, nullptr), ENODEV);
    }));
    struct stat st {};
    ASSERT_EQ(lstat(UserFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "replaced by a file";

    ScopedEnv home{"HOME", dir.path().string()};
    ScopedEnv documents{"QUILLORA_DOCUMENTS", std::nullopt};
    EXPECT_TRUE(testing_support::ReturnsWithoutAWriter(dir.path() / "config" / "user-dirs.dirs", [&] {
        EXPECT_EQ(paths::DocumentsFolder(), dir.path() / "Documents");
    }));
}

// A child saves again and again and is killed at random moments; every time
// the file must read whole, holding one complete generation, never going back.
TEST_F(RegistryTest, SurvivesAKillDuringASave) {
    constexpr std::size_t kPayload = 64 * 1024;
    std::mt19937 random(20240601);
    std::uint32_t lastSeen = 0;
    for (int round = 0; round < 12; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            Hkey k;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Crash", 0, KEY_ALL_ACCESS, &k, nullptr) != 0)
                _exit(2);
            std::uint32_t generation = 0;
            std::vector<BYTE> payload(kPayload);
            DWORD size = DWORD(payload.size());
            if (RegQueryValueExW(k, u"Payload", nullptr, payload.data(), &size) == 0)
                std::memcpy(&generation, payload.data(), 4);
            for (bool first = true;; first = false) {
                ++generation;
                std::fill(payload.begin(), payload.end(), BYTE(generation));
                std::memcpy(payload.data(), &generation, 4);
                if (RegSetValueExW(k, u"Payload", REG_BINARY, payload.data(), DWORD(payload.size())) != 0)
                    _exit(3);
                // Kills are timed from the first save, however slow the start.
                if (first && write(ready[1], "r", 1) != 1)
                    _exit(4);
            }
        }
        close(ready[1]);
        pollfd wait{ready[0], POLLIN, 0};
        const bool started = poll(&wait, 1, 20000) == 1;
        close(ready[0]);
        if (started)
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(started && WIFSIGNALED(status)) << "child ended by itself: " << WEXITSTATUS(status);

        RegFile f(u"HKEY_CURRENT_USER");
        std::string text;
        ASSERT_EQ(ReadWholeFile(UserFile(), kRegMaxFileBytes, text), 0);
        f.Parse(text);
        ASSERT_EQ(f.UnreadLineCount(), 0u) << "round " << round;
        auto key = f.FindKey(u"Crash");
        ASSERT_TRUE(key);
        const auto* v = f.FindValue(*key, u"Payload");
        ASSERT_TRUE(v);
        ASSERT_EQ(v->data.size(), kPayload);
        std::uint32_t generation = 0;
        std::memcpy(&generation, v->data.data(), 4);
        for (std::size_t i = 4; i < kPayload; ++i)
            ASSERT_EQ(v->data[i], BYTE(generation)) << "round " << round << " byte " << i;
        EXPECT_GE(generation, lastSeen);
        lastSeen = generation;
        struct stat st {};
        ASSERT_EQ(stat(UserFile().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_GT(lastSeen, 0u);

    // Killed writers leave temporary files; the next start removes them,
    // however young, but not the one a writer at work holds locked.
    const auto folder = UserFile().parent_path();
    dir.Write(std::filesystem::relative(folder / ".registry.reg.zzzzzz", dir.path()).string(), "killed");
    const std::string busy = (folder / ".registry.reg.abcdef").string();
    dir.Write(std::filesystem::relative(busy, dir.path()).string(), "in progress");
    const int writer = open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    Hkey k = Create(u"Crash");
    RegCloseKey(k);
    close(writer);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".registry.reg.abcdef", "registry.reg"}));
}

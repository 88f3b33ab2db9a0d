#include "app/SettingsStore.h"

#include "platform/kernel/Paths.h"
#include "platform/kernel/Unicode.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace plat;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

constexpr std::u16string_view kKey = u"Software\\Harborlane\\Quillora";

class SettingsStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};

    void WriteRegistry(const std::string& values) {
        dir.Write("config/quillora/registry.reg",
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Harborlane\\Quillora]\n" + values);
    }
    std::string Registry() const {
        std::ifstream in(paths::UserRegistryFile(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

} // namespace

TEST(SettingValue, ConvertsBetweenKinds) {
    struct Case {
        std::u16string text;
        DWORD integer;
    };
    const Case cases[] = {
        {u"250", 250},
        {u"  +42x", 42},
        {u"\t\n7", 7},
        {u"-1", 0xFFFFFFFF},
        {u"abc", 0},
        {u"", 0},
        {u"- 5", 0},
        {u"4294967295", 0xFFFFFFFF},
        {u"99999999999", 0xFFFFFFFF},
        {u"-99999999999", 0xFFFFFFFF},
        {u"0012", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        SettingValue v;
        v.SetText(c.text);
        EXPECT_EQ(v.AsInteger(), c.integer);
        EXPECT_EQ(v.AsText(), c.text);
        EXPECT_EQ(v.AsBytes(), nullptr);
    }
    SettingValue v;
    EXPECT_EQ(v.GetKind(), SettingValue::Empty);
    EXPECT_EQ(v.AsInteger(), 0u);
    v.SetInteger(0);
    EXPECT_EQ(v.AsText(), u"0");
    v.SetInteger(4294967295u);
    EXPECT_EQ(v.AsText(), u"4294967295");
    v.SetBytes({1, 2, 3});
    EXPECT_EQ(v.AsInteger(), 0u);
    EXPECT_EQ(v.AsText(), u"");
    ASSERT_NE(v.AsBytes(), nullptr);
    EXPECT_EQ(*v.AsBytes(), (std::vector<BYTE>{1, 2, 3}));
}

TEST(SettingValue, SettingAKindClearsTheOldValueAndCopiesOwnTheirBytes) {
    SettingValue v;
    v.SetBytes({9, 8});
    v.SetBytes(*v.AsBytes()); // its own array
    EXPECT_EQ(*v.AsBytes(), (std::vector<BYTE>{9, 8}));

    SettingValue copy = v;
    v.SetBytes({1});
    EXPECT_EQ(*copy.AsBytes(), (std::vector<BYTE>{9, 8}));

    v.SetInteger(5);
    EXPECT_EQ(v.AsBytes(), nullptr);
    v.SetText(u"x");
    EXPECT_EQ(v.GetKind(), SettingValue::Text);
    EXPECT_EQ(v.AsInteger(), 0u);
    v.Clear();
    EXPECT_EQ(v.GetKind(), SettingValue::Empty);
    EXPECT_EQ(v.AsText(), u"");
}

TEST_F(SettingsStoreTest, LoadsEachRegistryTypeAsItsKind) {
    WriteRegistry("\"LastDB\"=\"/cards/a/HL_Guide.PDB\"\n"
                  "\"Cut\"=hex(1):61,00,00,00,62,00,00,00\n" // stops at the first zero unit
                  "\"Odd\"=hex(1):61,00,62,00,63\n"          // no terminator; the odd byte is no unit
                  "\"LogFont\"=hex:f4,ff,ff,ff\n"
                  "\"Wide\"=hex:ff,ff,ff,ff,ff,ff\n"
                  "\"Short\"=hex(4):01,02\n" // after longer data in the same buffer
                  "\"MaxSearchItems\"=dword:00000064\n"
                  "\"Expand\"=hex(2):41,00,00,00\n"
                  "\"Multi\"=hex(7):41,00,00,00,00,00\n"
                  "\"useCleartype\"=dword:00000001\n"
                  "\"UseClearType\"=dword:00000000\n");
    SettingsStore store;
    ASSERT_TRUE(store.Load(HKEY_CURRENT_USER, kKey));
    EXPECT_EQ(store.Entries().size(), 11u);
    EXPECT_EQ(store.ValueOf(u"LastDB").AsText(), u"/cards/a/HL_Guide.PDB");
    EXPECT_EQ(store.ValueOf(u"Cut").AsText(), u"a");
    EXPECT_EQ(store.ValueOf(u"Odd").AsText(), u"ab");
    EXPECT_EQ(*store.ValueOf(u"LogFont").AsBytes(), (std::vector<BYTE>{0xF4, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(store.ValueOf(u"Short").AsInteger(), 0x0201u);
    EXPECT_EQ(store.ValueOf(u"MaxSearchItems").AsInteger(), 100u);
    EXPECT_EQ(store.ValueOf(u"Expand").GetKind(), SettingValue::Empty);
    EXPECT_EQ(store.ValueOf(u"Multi").GetKind(), SettingValue::Empty);
    EXPECT_EQ(store.ValueOf(u"useCleartype").AsInteger(), 1u);
    EXPECT_EQ(store.ValueOf(u"UseClearType").AsInteger(), 0u);
}

TEST_F(SettingsStoreTest, SaveWritesEveryHeldValueAndLeavesTheRestAlone) {
    WriteRegistry("\"Multi\"=hex(7):41,00,00,00,00,00\n"
                  "\"MaxSearchItems\"=\"250\"\n"
                  "\"Foreign\"=dword:00000003\n");
    SettingsStore store;
    ASSERT_TRUE(store.Load(HKEY_CURRENT_USER, kKey));
    EXPECT_EQ(store.ValueOf(u"MaxSearchItems").AsInteger(), 250u);
    EXPECT_TRUE(store.ValueOf(u"SearchString").AsText().empty()); // read, never stored
    store.ValueOf(u"LastDB").SetText(u"/a/HL_b.PDB");
    store.ValueOf(u"ExitEnabled").SetInteger(1);
    store.ValueOf(u"LogFont").SetBytes({0xF4, 0xFF, 0xFF, 0xFF});
    ASSERT_TRUE(store.Save());

    EXPECT_EQ(Registry(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Harborlane\\Quillora]\n"
                          "\"Multi\"=hex(7):41,00,00,00,00,00\n"
                          "\"MaxSearchItems\"=\"250\"\n"
                          "\"Foreign\"=dword:00000003\n"
                          "\"ExitEnabled\"=dword:00000001\n"
                          "\"LastDB\"=\"/a/HL_b.PDB\"\n"
                          "\"LogFont\"=hex:f4,ff,ff,ff\n");

    // A fresh store reads back what was saved; LastDB is REG_SZ of (n + 1) * 2 bytes.
    Hkey k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k), 0);
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(k, u"LastDB", &type, nullptr, &size), 0);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, (11u + 1) * 2);
    RegCloseKey(k);
    SettingsStore again;
    ASSERT_TRUE(again.Load(HKEY_CURRENT_USER, kKey));
    EXPECT_EQ(again.ValueOf(u"ExitEnabled").AsInteger(), 1u);
    EXPECT_EQ(again.Entries().count(u"SearchString"), 0u);
}

TEST_F(SettingsStoreTest, AFirstStartCreatesTheKeyAndWritesOnlyWhatIsSaved) {
    SettingsStore store;
    ASSERT_TRUE(store.Load(HKEY_CURRENT_USER, kKey));
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_EQ(Registry(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Harborlane\\Quillora]\n");
    EXPECT_EQ(store.ValueOf(u"MaxSearchItems").AsInteger(), 0u);
    store.ValueOf(u"MaxSearchItems").SetInteger(100);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Registry(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Harborlane\\Quillora]\n"
                          "\"MaxSearchItems\"=dword:00000064\n");
}

TEST_F(SettingsStoreTest, WithoutAKeyEverySaveFailsAndNothingIsWritten) {
    // The settings folder's place is taken by a file: the key cannot be made.
    ScopedEnv blocked{"XDG_CONFIG_HOME", (dir.path() / "blocked").string()};
    dir.Write("blocked", "x");
    SettingsStore store;
    EXPECT_FALSE(store.Load(HKEY_CURRENT_USER, kKey));
    EXPECT_FALSE(store.IsOpen());
    EXPECT_TRUE(store.Entries().empty());
    store.ValueOf(u"MaxSearchItems").SetInteger(100);
    EXPECT_FALSE(store.Save());
}

TEST_F(SettingsStoreTest, ReadOnlyLoadNeitherCreatesNorWrites) {
    SettingsStore store;
    EXPECT_FALSE(store.Load(HKEY_CURRENT_USER, kKey, SettingsStore::Access::ReadOnly));
    EXPECT_FALSE(std::filesystem::exists(paths::UserRegistryFile()));

    WriteRegistry("\"ExitEnabled\"=dword:00000001\n");
    const std::string before = Registry();
    ASSERT_TRUE(store.Load(HKEY_CURRENT_USER, kKey, SettingsStore::Access::ReadOnly));
    store.ValueOf(u"ExitEnabled").SetInteger(0);
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(Registry(), before);
}

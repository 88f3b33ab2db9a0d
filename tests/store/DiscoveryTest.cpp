#include "store/Discovery.h"

#include "platform/kernel/FolderWatch.h"
#include "tests/store/StoreFixtures.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace store_fixtures;
using testing_support::MessageBoxRecorder;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

// Every device folder points into one temporary folder.
class Discovery : public ::testing::Test {
protected:
    TempDir dir;
    std::string base = dir.path().string();
    ScopedEnv home{"HOME", base + "/home"};
    ScopedEnv data{"XDG_DATA_HOME", base + "/data"};
    ScopedEnv config{"XDG_CONFIG_HOME", base + "/config"};
    ScopedEnv configDirs{"XDG_CONFIG_DIRS", base + "/etc"};
    ScopedEnv programFiles{"QUILLORA_PROGRAM_FILES", base + "/share"};
    ScopedEnv dataDirs{"XDG_DATA_DIRS", base + "/sys:relative:" + base + "/sys"};
    ScopedEnv documents{"QUILLORA_DOCUMENTS", base + "/docs"};
    ScopedEnv media{"QUILLORA_MEDIA_DIRS", base + "/media:" + base + "/nomedia"};

    void Db(const std::string& relative, std::uint16_t order = 0, const std::string& label = "",
            std::uint16_t format = 5) {
        authoring::PdbFile file = Guide();
        authoring::AppInfo app;
        app.formatVersion = format;
        app.groupOrder = order;
        app.groupLabel = label;
        file.appInfo = app.Build();
        dir.Write(relative, file.Build());
    }

    std::vector<std::string> Names() {
        std::vector<DatabaseInfo> catalogue{{u"stale", u"stale", u"", 0}};
        Discover(catalogue);
        std::vector<std::string> names;
        for (const auto& d : catalogue) {
            const std::string path = plat::Utf16ToUtf8(d.path);
            names.push_back(plat::Utf16ToUtf8(d.displayName) + " " + path.substr(base.size()));
        }
        return names;
    }
};

} // namespace

TEST_F(Discovery, FindsCandidatesInEveryDeviceFolder) {
    Db("data/quillora/HL_root.PDB");
    Db("data/quillora/sub/HL_deep.PDB"); // the root is not descended into
    Db("share/Harbor Lane/HL_pf.pdb");
    Db("share/Kestrelon/x/y/hl_kes.PDB");
    Db("share/Other/HL_other.PDB");
    Db("docs/trips/hl_guide.pdb");
    Db("docs/HL_.PDB");
    Db("docs/HL.PDB");
    Db("docs/HL_x.PDB.bak");
    Db("docs/HL_dir.PDB/HL_inside.PDB");
    Db("docs/HL_new.PDB", 0, "", 6);
    Db("media/Card/HL_card.PDB");
    Db("media/Card/Maps/HL_maps.PDB");           // a card's own folder is flat
    Db("media/Card/harbor lane/Maps/HL_hl.PDB"); // folder names match in any case
    Db("media/Card/palm/LAUNCHER/HL_palm.PDB");
    Db("media/Card/Palm/Programs/Kestrelon/HL_pp.PDB");
    Db("media/HL_loose.PDB"); // a file in the media folder is no card
    dir.Write("docs/HL_broken.PDB", std::string("not a database"));

    MessageBoxRecorder boxes;
    const std::vector<std::string> expected = {
        " /docs/HL_.PDB",
        "card /media/Card/HL_card.PDB",
        "guide /docs/trips/hl_guide.pdb",
        "hl /media/Card/harbor lane/Maps/HL_hl.PDB",
        "inside /docs/HL_dir.PDB/HL_inside.PDB",
        "kes /share/Kestrelon/x/y/hl_kes.PDB",
        "new /docs/HL_new.PDB",
        "palm /media/Card/palm/LAUNCHER/HL_palm.PDB",
        "pf /share/Harbor Lane/HL_pf.pdb",
        "pp /media/Card/Palm/Programs/Kestrelon/HL_pp.PDB",
        "root /data/quillora/HL_root.PDB",
    };
    // The folder named like a candidate is descended into, never opened: no box.
    EXPECT_EQ(Names(), expected);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Discovery, SortsByGroupOrderThenByCodeUnits) {
    Db("docs/HL_apple.PDB", 1, "Fruit");
    Db("docs/HL_Zoo.PDB", 1, "Places");
    Db("docs/HL_Ab.PDB", 1);
    Db("docs/HL_A.PDB", 1);
    Db("docs/HL_last.PDB", 2);
    Db("docs/HL_first.PDB", 0);
    std::vector<DatabaseInfo> catalogue;
    Discover(catalogue);
    std::vector<std::u16string> names;
    for (const auto& d : catalogue)
        names.push_back(d.displayName);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"first", u"A", u"Ab", u"Zoo", u"apple", u"last"}));
    EXPECT_EQ(catalogue[3].groupLabel, u"Places");
    EXPECT_EQ(catalogue[3].groupOrder, 1);
}

TEST_F(Discovery, TopDirStandsInWhenNoProgramFilesFolderIsKnown) {
    Db("data/quillora/Apps/Kestrelon/HL_top.PDB");
    Db("share/Kestrelon/HL_pf.PDB");
    dir.Write("etc/quillora/registry.reg",
              std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\PMail\\Attachments]\n\"TopDir\"=\"\\\\Apps\"\n"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"pf /share/Kestrelon/HL_pf.PDB"}));
    ScopedEnv none("QUILLORA_PROGRAM_FILES", "");
    EXPECT_EQ(Names(), (std::vector<std::string>{"top /data/quillora/Apps/Kestrelon/HL_top.PDB"}));
}

TEST_F(Discovery, SharedDataFoldersAreProgramFoldersTooButNoneIsScannedTwice) {
    Db("sys/quillora/Kestrelon/HL_system.PDB");
    Db("sys/quillora/HL_loose.PDB"); // only the program's own folders are looked into
    Db("local/quillora/Harbor Lane/a/HL_local.PDB");
    Db("share/Kestrelon/HL_pf.PDB");
    const std::vector<std::string> both = {"local /local/quillora/Harbor Lane/a/HL_local.PDB",
                                           "pf /share/Kestrelon/HL_pf.PDB",
                                           "system /sys/quillora/Kestrelon/HL_system.PDB"};
    {
        ScopedEnv dirs("XDG_DATA_DIRS", base + "/local:" + base + "/sys");
        EXPECT_EQ(Names(), both);
    }
    // An install's program-files folder is usually one of them.
    ScopedEnv dirs("XDG_DATA_DIRS", base + "/sys");
    ScopedEnv pf("QUILLORA_PROGRAM_FILES", base + "/sys/quillora");
    EXPECT_EQ(Names(), (std::vector<std::string>{"system /sys/quillora/Kestrelon/HL_system.PDB"}));
}

TEST_F(Discovery, LinksThatLoopAreNotFollowedForever) {
    Db("docs/a/HL_once.PDB");
    std::filesystem::create_directory_symlink(dir.path() / "docs", dir.path() / "docs/a/up");
    std::filesystem::create_directory_symlink(dir.path() / "docs/a", dir.path() / "docs/a/self");
    Db("other/HL_linked.PDB");
    std::filesystem::create_directory_symlink(dir.path() / "other", dir.path() / "docs/a/other");
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"linked /docs/a/other/HL_linked.PDB", "once /docs/a/HL_once.PDB"}));
}

TEST_F(Discovery, NothingAnywhereGivesAnEmptyCatalogue) {
    EXPECT_TRUE(Names().empty());
}

TEST_F(Discovery, KeptCatalogueShowsEveryChangeAndReadsNoFolderOtherwise) {
    namespace fs = std::filesystem;
    const fs::path root = dir.path();
    // Each step changes the folders, then the catalogue must be what a scan
    // finds: display name, group order and path.
    const struct Step {
        const char* change;
        std::function<void()> act;
        std::vector<std::string> expected;
        int boxes = 0; // shown by the first Discover: a file that fails is told of once
    } steps[] = {
        {"start",
         [&] {
             Db("docs/trips/HL_a.PDB");
             Db("share/Kestrelon/HL_k.PDB");
         },
         {"a 0 /docs/trips/HL_a.PDB", "k 0 /share/Kestrelon/HL_k.PDB"}},
        {"file added",
         [&] { Db("docs/trips/HL_b.PDB"); },
         {"a 0 /docs/trips/HL_a.PDB", "b 0 /docs/trips/HL_b.PDB", "k 0 /share/Kestrelon/HL_k.PDB"}},
        {"file renamed into another folder",
         [&] { fs::rename(root / "docs/trips/HL_b.PDB", root / "docs/HL_c.PDB"); },
         {"a 0 /docs/trips/HL_a.PDB", "c 0 /docs/HL_c.PDB", "k 0 /share/Kestrelon/HL_k.PDB"}},
        {"file removed",
         [&] { fs::remove(root / "share/Kestrelon/HL_k.PDB"); },
         {"a 0 /docs/trips/HL_a.PDB", "c 0 /docs/HL_c.PDB"}},
        {"file rewritten in place",
         [&] { Db("docs/trips/HL_a.PDB", 9); },
         {"c 0 /docs/HL_c.PDB", "a 9 /docs/trips/HL_a.PDB"}},
        {"folders made at once",
         [&] { Db("docs/new/deep/HL_d.PDB"); },
         {"c 0 /docs/HL_c.PDB", "d 0 /docs/new/deep/HL_d.PDB", "a 9 /docs/trips/HL_a.PDB"}},
        {"a folder that was missing",
         [&] { Db("share/Harbor Lane/HL_h.PDB"); },
         {"c 0 /docs/HL_c.PDB", "d 0 /docs/new/deep/HL_d.PDB", "h 0 /share/Harbor Lane/HL_h.PDB",
          "a 9 /docs/trips/HL_a.PDB"}},
        {"a card",
         [&] { Db("media/Card/HL_card.PDB", 1); },
         {"c 0 /docs/HL_c.PDB", "d 0 /docs/new/deep/HL_d.PDB", "h 0 /share/Harbor Lane/HL_h.PDB",
          "card 1 /media/Card/HL_card.PDB", "a 9 /docs/trips/HL_a.PDB"}},
        {"a card's folder spelt in another case",
         [&] { Db("media/Card/palm/launcher/HL_p.PDB", 1); },
         {"c 0 /docs/HL_c.PDB", "d 0 /docs/new/deep/HL_d.PDB", "h 0 /share/Harbor Lane/HL_h.PDB",
          "card 1 /media/Card/HL_card.PDB", "p 1 /media/Card/palm/launcher/HL_p.PDB",
          "a 9 /docs/trips/HL_a.PDB"}},
        {"the card taken out",
         [&] { fs::remove_all(root / "media/Card"); },
         {"c 0 /docs/HL_c.PDB", "d 0 /docs/new/deep/HL_d.PDB", "h 0 /share/Harbor Lane/HL_h.PDB",
          "a 9 /docs/trips/HL_a.PDB"}},
        {"a folder removed",
         [&] { fs::remove_all(root / "docs/new"); },
         {"c 0 /docs/HL_c.PDB", "h 0 /share/Harbor Lane/HL_h.PDB", "a 9 /docs/trips/HL_a.PDB"}},
        {"a link to a database elsewhere",
         [&] {
             Db("elsewhere/target.PDB", 2);
             fs::create_symlink(root / "elsewhere/target.PDB", root / "docs/HL_l.PDB");
         },
         {"c 0 /docs/HL_c.PDB", "h 0 /share/Harbor Lane/HL_h.PDB", "l 2 /docs/HL_l.PDB",
          "a 9 /docs/trips/HL_a.PDB"}},
        {"the linked database rewritten",
         [&] { Db("elsewhere/target.PDB", 3); },
         {"c 0 /docs/HL_c.PDB", "h 0 /share/Harbor Lane/HL_h.PDB", "l 3 /docs/HL_l.PDB",
          "a 9 /docs/trips/HL_a.PDB"}},
        {"a candidate that cannot be mapped",
         [&] { dir.Write("docs/HL_empty.PDB", std::string()); },
         {"c 0 /docs/HL_c.PDB", "h 0 /share/Harbor Lane/HL_h.PDB", "l 3 /docs/HL_l.PDB",
          "a 9 /docs/trips/HL_a.PDB"},
         1},
    };
    auto catalogue = [&] {
        std::vector<DatabaseInfo> found;
        Discover(found);
        std::vector<std::string> shown;
        for (const auto& d : found)
            shown.push_back(plat::Utf16ToUtf8(d.displayName) + " " + std::to_string(d.groupOrder) + " " +
                            plat::Utf16ToUtf8(d.path).substr(base.size()));
        return shown;
    };
    // Without a limit every folder is watched; with one, those past it are
    // read every time; with none allowed, everything is.
    bool firstRun = true;
    for (const std::optional<std::size_t> limit :
         {std::optional<std::size_t>(), std::optional<std::size_t>(0), std::optional<std::size_t>(12),
          std::optional<std::size_t>(30)}) {
        const std::string run = limit ? "limit " + std::to_string(*limit) : "no limit";
        plat::FolderWatch::SetWatchLimit(limit);
        for (const char* top : {"docs", "share", "media", "elsewhere"}) {
            fs::remove_all(root / top);
            fs::create_directories(root / top);
        }
        for (const Step& step : steps) {
            step.act();
            for (int look = 0; look < 2; ++look) {
                MessageBoxRecorder boxes;
                EXPECT_EQ(catalogue(), step.expected) << run << ": " << step.change << ", look " << look;
                EXPECT_EQ(int(boxes.boxes.size()), firstRun && look == 0 ? step.boxes : 0)
                    << run << ": " << step.change << ", look " << look;
            }
            // Looking again with nothing changed reads no folder.
            if (!limit) {
                EXPECT_EQ(LastDiscoveryCounts().folders, 0u) << step.change;
            }
        }
        firstRun = false;
    }
    plat::FolderWatch::SetWatchLimit(std::nullopt);
}

TEST(DiscoveryNames, CandidatesNeedPrefixAndExtensionInAnyCase) {
    const struct {
        const char16_t* name;
        bool candidate;
    } cases[] = {{u"HL_.PDB", true},   {u"hl_a.pdb", true},  {u"Hl_a.PdB", true},
                 {u"HL.PDB", false},   {u"HL_PDB", false},   {u"HL_a.PDB.bak", false},
                 {u"XL_a.PDB", false}, {u"HL_a.PDF", false}, {u"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsCandidateName(c.name), c.candidate) << plat::Utf16ToUtf8(c.name);
}

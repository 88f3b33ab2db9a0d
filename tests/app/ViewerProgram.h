// The built viewer run as a program, with every folder it uses in a
// temporary one and no desktop unless a test names one.
#pragma once

#include "authoring/PdbWriter.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <sstream>
#include <string>

namespace viewertest {

class ViewerHome {
public:
    ViewerHome() {
        for (const char* sub : {"run", "media", "shared", "docs"})
            std::filesystem::create_directories(dir.path() / sub);
        std::filesystem::permissions(dir.path() / "run", std::filesystem::perms::owner_all);
        const std::string base = dir.path().string();
        options.env = {
            {"HOME", base},
            {"XDG_CONFIG_HOME", base + "/config"},
            {"XDG_DATA_HOME", base + "/data"},
            {"XDG_DATA_DIRS", base + "/shared"},
            {"XDG_RUNTIME_DIR", base + "/run"},
            {"QUILLORA_DOCUMENTS", base + "/docs"},
            {"QUILLORA_MEDIA_DIRS", base + "/media"},
            {"QUILLORA_SCREEN", "240x320@96"},
            {"QUILLORA_DISPLAY", std::nullopt},
            {"SDL_VIDEODRIVER", std::nullopt},
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"LSAN_OPTIONS", "detect_leaks=0"},
        };
    }

    testing_support::ProgramRun Viewer(std::vector<std::string> args,
                                       const testing_support::ProgramOptions* with = nullptr) const {
        args.insert(args.begin(), testing_support::BuiltProgram("quillora"));
        return testing_support::RunProgram(args, with ? *with : options);
    }

    // A small database outside every folder the viewer scans.
    std::string Database(const std::string& relative, const std::string& name) const {
        authoring::ContentBuilder b(name);
        b.appInfo.titleLine1 = name;
        const auto c = b.AddCategory(authoring::kNone, "Sights");
        b.AddEntry(c, "Lighthouse");
        const auto path = dir.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        b.Build().WriteTo(path.string());
        return path.string();
    }

    // The user's settings as the program wrote them.
    std::string Registry() const {
        std::ifstream in(dir.path() / "config/quillora/registry.reg");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The registry's spelling of a path in a string value.
    static std::string RegText(std::string value) {
        std::string out;
        for (char c : value)
            out += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
        return out;
    }

    testing_support::TempDir dir;
    testing_support::ProgramOptions options;
};

} // namespace viewertest

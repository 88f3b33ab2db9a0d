// Points fontconfig at the tests' own configuration (a fixed set of faces
// and the program's stand-ins for the device's faces). Call it before the
// first font is made in the process; later calls change nothing.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

inline void UseTestFonts() {
    static const bool done = [] {
        std::filesystem::path conf;
        if (const char* source = std::getenv("QUILLORA_TEST_SOURCE"))
            conf = std::filesystem::path(source) / "tests/support/fonts/fonts.conf";
        if (conf.empty() || !std::filesystem::exists(conf))
            conf = std::filesystem::path(__FILE__).parent_path() / "fonts.conf";
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        // The configuration includes the program's file by a relative path.
        setenv("FONTCONFIG_PATH", conf.parent_path().c_str(), 1);
        return true;
    }();
    (void)done;
}

} // namespace testing_support

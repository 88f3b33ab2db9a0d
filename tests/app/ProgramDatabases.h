// Small databases the program's tests install, for them and for every test
// that runs the tools over the kinds of database the tests write.
#pragma once

#include "authoring/Images.h"
#include "authoring/PdbWriter.h"

#include <string>

namespace programtest {

// A category tree of n top-level leaf categories "Subject i", each with
// two entries.
inline authoring::PdbFile Subjects(int n, const std::string& name = "HL_Subjects") {
    authoring::ContentBuilder b(name);
    b.appInfo.titleLine1 = "Subject";
    b.appInfo.titleLine2 = "Guide";
    for (int i = 0; i < n; ++i) {
        const auto c = b.AddCategory(authoring::kNone, "Subject " + std::to_string(i + 1));
        b.AddEntry(c, "Entry " + std::to_string(i + 1) + "a");
        b.AddEntry(c, "Entry " + std::to_string(i + 1) + "b");
    }
    return b.Build();
}

inline authoring::Bytes SmallJpeg() {
    authoring::Image image(16, 16, {200, 40, 40});
    return authoring::EncodeJpeg(image);
}

} // namespace programtest

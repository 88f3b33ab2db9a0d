#include "resources/Dialogs.h"

namespace res {

namespace {

using plat::DialogItemTemplate;
using plat::DialogTemplate;

// Control styles that the screens leave open are chosen so that: statics
// that report taps (the title image, the logo, the choosers' placeholders,
// the content views) carry SS_NOTIFY; the cover's picture does not, so taps
// go through it to the dialog; lists are tab stops.
constexpr plat::DWORD kList = 0x50815005; // report, owner data, single selection, no header, border, tab stop
constexpr plat::DWORD kStatic = 0x50000000;    // visible child
constexpr plat::DWORD kNotify = 0x50000100;    // ... with SS_NOTIFY
constexpr plat::DWORD kSeparator = 0x50800000; // bordered, 1 unit high
constexpr plat::DWORD kLogo = 0x5000010E;      // SS_BITMAP | SS_NOTIFY

// The program's templates all sit at the origin with an empty title.
DialogTemplate Dialog(plat::WORD id, plat::DWORD style, short cx, short cy, plat::WORD pointSize,
                      std::u16string_view faceName, std::vector<DialogItemTemplate> items) {
    DialogTemplate t;
    t.resourceId = id;
    t.style = style;
    t.cx = cx;
    t.cy = cy;
    t.pointSize = pointSize;
    t.faceName = faceName;
    t.items = std::move(items);
    return t;
}

const DialogTemplate kTemplates[] = {
    Dialog(130, 0x80800840, 140, 116, 8, u"Tahoma",
           {{1022, u"STATIC", u"", 5, 0, 119, 12, 0x50020000},
            {1023, u"STATIC", u"", 5, 10, 97, 47, 0x50020000},
            {1024, u"STATIC", u"", 5, 56, 129, 12, 0x50020000},
            {1025, u"STATIC", u"", 5, 67, 129, 38, 0x50020000},
            {1032, u"EDIT", u"", 99, 104, 40, 12, 0x40A11C44},
            {1040, u"STATIC", u"", 100, 30, 35, 8, 0x50020001},
            {1006, u"STATIC", u"#131", 105, 7, 24, 26, 0x5000010E},
            {1074, u"STATIC", u"", 5, 103, 75, 8, 0x40000000}}),
    Dialog(132, 0x90800840, 139, 131, 10, u"System",
           {{1012, u"STATIC", u"", 0, 0, 10, 30, kNotify},
            {1013, u"STATIC", u"#131", 4, 1, 21, 22, kLogo},
            {1010, u"STATIC", u"Title1", 28, 4, 102, 9, kStatic},
            {1011, u"STATIC", u"Title2", 28, 13, 102, 9, kStatic},
            {1017, u"STATIC", u"Subject:", 2, 30, 133, 8, kStatic},
            {1007, u"SysListView32", u"", 2, 38, 134, 89, kList},
            {1029, u"STATIC", u"", 2, 40, 134, 87, 0x40800001}}),
    Dialog(133, 0x80800840, 139, 124, 10, u"System",
           {{1006, u"STATIC", u"#131", 117, 0, 21, 22, 0x5000000E},
            {1004, u"SysListView32", u"", 2, 30, 134, 92, kList},
            {1000, u"STATIC", u"", 0, 0, 115, 8, kNotify},
            {1002, u"STATIC", u"", 5, 10, 115, 8, kNotify},
            {1003, u"STATIC", u"", 10, 20, 115, 8, kNotify}}),
    Dialog(134, 0x80800840, 139, 153, 10, u"System", {{1014, u"STATIC", u"", 0, 0, 139, 153, 0x50020000}}),
    Dialog(135, 0x80800840, 138, 153, 10, u"System",
           {{1008, u"SysListView32", u"", 2, 14, 134, 138, kList},
            {1073, u"STATIC", u"", 5, 3, 75, 10, kStatic},
            {1050, u"STATIC", u"", 0, 13, 140, 1, kSeparator}}),
    Dialog(139, 0x80800840, 153, 158, 10, u"System", {{1028, u"STATIC", u"", 0, 0, 153, 158, kNotify}}),
    Dialog(161, 0x80800840, 128, 87, 8, u"System",
           {{1041, u"STATIC", u"", 5, 0, 65, 8, 0x50020000},
            {1050, u"STATIC", u"", 0, 10, 129, 1, 0x50820000},
            {1042, u"STATIC", u"", 5, 13, 60, 8, 0x50020000},
            {1046, u"LISTBOX", u"", 10, 21, 85, 10, 0x50010101},
            {1062, u"msctls_updown32", u"", 103, 21, 20, 10, 0x500000FB},
            {1043, u"STATIC", u"", 5, 34, 65, 8, 0x50000000},
            {1045, u"EDIT", u"", 72, 32, 34, 12, 0x50012000},
            {1044, u"msctls_updown32", u"", 103, 33, 20, 10, 0x500000FA},
            {1070, u"STATIC", u"", 5, 47, 65, 8, 0x50020000},
            {1071, u"EDIT", u"", 72, 45, 34, 12, 0x50012000},
            {1072, u"msctls_updown32", u"", 103, 46, 20, 10, 0x500000FA},
            {1075, u"BUTTON", u"Enable ClearType", 5, 67, 78, 10, 0x50010003}}),
    Dialog(164, 0x80C80040, 131, 85, 10, u"System", {{1048, u"STATIC", u"", 0, 0, 130, 84, kNotify}}),
    Dialog(165, 0x80C00040, 139, 70, 10, u"System",
           {{1051, u"STATIC", u"", 5, 0, 75, 10, kStatic},
            {1050, u"STATIC", u"", 0, 10, 140, 1, kSeparator},
            {1052, u"STATIC", u"", 10, 25, 40, 8, kStatic},
            {1053, u"EDIT", u"", 10, 35, 75, 12, 0x50810080},
            {1054, u"BUTTON", u"", 10, 55, 70, 10, 0x50010003}}),
    Dialog(166, 0x80800040, 139, 106, 10, u"System",
           {{1056, u"SysListView32", u"", 2, 15, 134, 89, kList},
            {1060, u"STATIC", u"", 5, 5, 110, 8, kStatic}}),
};

} // namespace

const plat::DialogTemplate* FindDialogTemplate(plat::UINT id) {
    for (const auto& t : kTemplates) {
        if (t.resourceId == id)
            return &t;
    }
    return nullptr;
}

} // namespace res

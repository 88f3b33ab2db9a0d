#include "resources/Dialogs.h"

#include "resources/Ids.h"

namespace res {

namespace {

using plat::DialogItemTemplate;
using plat::DialogTemplate;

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
    Dialog(IDD_ABOUT, kScreenDialogStyle, 140, 116, 8, u"Tahoma",
           {{IDC_ABOUT_PRODUCT, u"STATIC", u"", 5, 0, 119, 12, kGroupStaticStyle},
            {IDC_ABOUT_LEGAL_NOTICE, u"STATIC", u"", 5, 10, 97, 47, kGroupStaticStyle},
            {IDC_ABOUT_DATABASE, u"STATIC", u"", 5, 56, 129, 12, kGroupStaticStyle},
            {IDC_ABOUT_TEXT, u"STATIC", u"", 5, 67, 129, 38, kGroupStaticStyle},
            {IDC_ABOUT_LEGAL_BOX, u"EDIT", u"", 99, 104, 40, 12, kLegalBoxStyle},
            {IDC_ABOUT_VERSION, u"STATIC", u"", 100, 30, 35, 8, kCentredGroupStaticStyle},
            {IDC_LOGO, u"STATIC", kLogoText, 105, 7, 24, 26, kLogoStyle},
            {IDC_ABOUT_EXIT_MESSAGE, u"STATIC", u"", 5, 103, 75, 8, kHiddenStaticStyle}}),
    Dialog(IDD_HOME, kVisibleScreenDialogStyle, 139, 131, 10, u"System",
           {{IDC_HOME_TITLE_IMAGE, u"STATIC", u"", 0, 0, 10, 30, kNotifyStaticStyle},
            {IDC_HOME_LOGO, u"STATIC", kLogoText, 4, 1, 21, 22, kLogoStyle},
            {IDC_HOME_TITLE1, u"STATIC", u"Title1", 28, 4, 102, 9, kTitleLineStyle},
            {IDC_HOME_TITLE2, u"STATIC", u"Title2", 28, 13, 102, 9, kTitleLineStyle},
            {IDC_HOME_PROMPT, u"STATIC", u"Subject:", 2, 30, 133, 8, kStaticStyle},
            {IDC_HOME_SUBJECTS, u"SysListView32", u"", 2, 38, 134, 89, kListStyle},
            {IDC_HOME_NO_DATABASE, u"STATIC", u"", 2, 40, 134, 87, kNoDatabaseStyle}}),
    Dialog(IDD_RECORD_LIST, kScreenDialogStyle, 139, 124, 10, u"System",
           {{IDC_LOGO, u"STATIC", kLogoText, 117, 0, 21, 22, kBitmapStyle},
            {IDC_RECORD_LIST, u"SysListView32", u"", 2, 30, 134, 92, kListStyle},
            {IDC_LEVEL1, u"STATIC", u"", 0, 0, 115, 8, kNotifyStaticStyle},
            {IDC_LEVEL2, u"STATIC", u"", 5, 10, 115, 8, kNotifyStaticStyle},
            {IDC_LEVEL3, u"STATIC", u"", 10, 20, 115, 8, kNotifyStaticStyle}}),
    Dialog(IDD_COVER, kScreenDialogStyle, 139, 153, 10, u"System",
           {{IDC_COVER_PICTURE, u"STATIC", u"", 0, 0, 139, 153, kGroupStaticStyle}}),
    Dialog(IDD_INDEX, kScreenDialogStyle, 138, 153, 10, u"System",
           {{IDC_INDEX_LIST, u"SysListView32", u"", 2, 14, 134, 138, kListStyle},
            {IDC_INDEX_TITLE, u"STATIC", u"", 5, 3, 75, 10, kStaticStyle},
            {IDC_SEPARATOR, u"STATIC", u"", 0, 13, 140, 1, kSeparatorStyle}}),
    Dialog(IDD_DETAIL, kScreenDialogStyle, 153, 158, 10, u"System",
           {{IDC_DETAIL_VIEW, u"STATIC", u"", 0, 0, 153, 158, kNotifyStaticStyle}}),
    Dialog(IDD_OPTIONS, kScreenDialogStyle, 128, 87, 8, u"System",
           {{IDC_OPTIONS_TITLE, u"STATIC", u"", 5, 0, 65, 8, kGroupStaticStyle},
            {IDC_SEPARATOR, u"STATIC", u"", 0, 10, 129, 1, kGroupSeparatorStyle},
            {IDC_OPTIONS_FONT_LABEL, u"STATIC", u"", 5, 13, 60, 8, kGroupStaticStyle},
            {IDC_OPTIONS_FONT, u"LISTBOX", u"", 10, 21, 85, 10, kFontListStyle},
            {IDC_OPTIONS_FONT_SPIN, u"msctls_updown32", u"", 103, 21, 20, 10, kWrapSpinStyle},
            {IDC_OPTIONS_SIZE_LABEL, u"STATIC", u"", 5, 34, 65, 8, kStaticStyle},
            {IDC_OPTIONS_SIZE, u"EDIT", u"", 72, 32, 34, 12, kNumberEditStyle},
            {IDC_OPTIONS_SIZE_SPIN, u"msctls_updown32", u"", 103, 33, 20, 10, kSpinStyle},
            {IDC_OPTIONS_RESULTS_LABEL, u"STATIC", u"", 5, 47, 65, 8, kGroupStaticStyle},
            {IDC_OPTIONS_RESULTS, u"EDIT", u"", 72, 45, 34, 12, kNumberEditStyle},
            {IDC_OPTIONS_RESULTS_SPIN, u"msctls_updown32", u"", 103, 46, 20, 10, kSpinStyle},
            {IDC_OPTIONS_CLEARTYPE, u"BUTTON", u"Enable ClearType", 5, 67, 78, 10, kCheckBoxStyle}}),
    Dialog(IDD_FOOTNOTE, kFootnoteDialogStyle, 131, 85, 10, u"System",
           {{IDC_FOOTNOTE_VIEW, u"STATIC", u"", 0, 0, 130, 84, kNotifyStaticStyle}}),
    Dialog(IDD_SEARCH, kSearchDialogStyle, 139, 70, 10, u"System",
           {{IDC_SEARCH_TITLE, u"STATIC", u"", 5, 0, 75, 10, kStaticStyle},
            {IDC_SEPARATOR, u"STATIC", u"", 0, 10, 140, 1, kSeparatorStyle},
            {IDC_SEARCH_LABEL, u"STATIC", u"", 10, 25, 40, 8, kStaticStyle},
            {IDC_SEARCH_TEXT, u"EDIT", u"", 10, 35, 75, 12, kSearchEditStyle},
            {IDC_SEARCH_MATCH_CASE, u"BUTTON", u"", 10, 55, 70, 10, kCheckBoxStyle}}),
    Dialog(IDD_SEARCH_RESULTS, kSearchResultsDialogStyle, 139, 106, 10, u"System",
           {{IDC_RESULTS_LIST, u"SysListView32", u"", 2, 15, 134, 89, kListStyle},
            {IDC_RESULTS_STATUS, u"STATIC", u"", 5, 5, 110, 8, kStaticStyle}}),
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

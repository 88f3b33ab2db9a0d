#include "resources/Menus.h"

#include "platform/kernel/MessageBox.h"
#include "resources/Ids.h"

namespace res {

namespace {

// The words of a button besides its command and label.
constexpr plat::WORD kNoImage = 0xFFFE;
constexpr plat::WORD kEnabled = 4;
constexpr plat::WORD kAutoSize = 0x10;
constexpr plat::WORD kDropDown = 0x18;
constexpr plat::WORD kNoSubMenu = 0xFFFF;
constexpr plat::WORD kOk = plat::IDOK;
constexpr plat::WORD kCancel = plat::IDCANCEL;

// clang-format off
constexpr plat::WORD kBarMain[] = {IDR_MENU, 2,
    kNoImage, ID_DATABASE_BUTTON, kEnabled, kAutoSize, IDS_PRODUCT, 0, kNoSubMenu,
    kNoImage, ID_MENU_BUTTON, kEnabled, kDropDown, IDS_MENU, 0, 0};
constexpr plat::WORD kBarSearch[] = {0, 2,
    kNoImage, kOk, kEnabled, kAutoSize, IDS_SEARCH, 0, kNoSubMenu,
    kNoImage, kCancel, kEnabled, kAutoSize, IDS_CANCEL, 0, kNoSubMenu};
constexpr plat::WORD kBarOptions[] = {0, 2,
    kNoImage, kOk, kEnabled, kAutoSize, IDS_DONE_OPTIONS, 0, kNoSubMenu,
    kNoImage, kCancel, kEnabled, kAutoSize, IDS_CANCEL, 0, kNoSubMenu};
constexpr plat::WORD kBarDone[] = {0, 1,
    kNoImage, kOk, kEnabled, kAutoSize, IDS_DONE, 0, kNoSubMenu};
constexpr plat::WORD kBarSearchResults[] = {0, 2,
    kNoImage, kOk, kEnabled, kAutoSize, IDS_DONE, 0, kNoSubMenu,
    kNoImage, ID_NEW_SEARCH, kEnabled, kAutoSize, IDS_NEW_SEARCH, 0, kNoSubMenu};
constexpr plat::WORD kBarAbout[] = {0, 2,
    kNoImage, kOk, kEnabled, kAutoSize, IDS_DONE, 0, kNoSubMenu,
    kNoImage, ID_LEGAL, kEnabled, kAutoSize, IDS_LEGAL, 0, kNoSubMenu};
// clang-format on

} // namespace

std::optional<MenuResource> FindMenu(plat::UINT id) {
    static constexpr MenuItem kMenu[] = {{ID_HOME, u"Home"},     {ID_INDEX, u"Index"},
                                         {ID_SEARCH, u"Search"}, {ID_REFRESH, u"Refresh"},
                                         {ID_ABOUT, u"About"},   {ID_BEAM_DATABASE, u"Beam Database"},
                                         {0, nullptr},           {ID_DELETE_DATABASE, u"Delete Database"},
                                         {0, nullptr},           {ID_OPTIONS, u"Options"},
                                         {ID_EXIT, u"Exit"}};
    if (id != IDR_MENU)
        return std::nullopt;
    return MenuResource{u"Menu", kMenu};
}

std::span<const plat::WORD> FindMenuBar(plat::UINT id) {
    switch (id) {
    case IDR_MENUBAR_MAIN:
        return kBarMain;
    case IDR_MENUBAR_SEARCH:
        return kBarSearch;
    case IDR_MENUBAR_OPTIONS:
        return kBarOptions;
    case IDR_MENUBAR_DONE:
        return kBarDone;
    case IDR_MENUBAR_SEARCH_RESULTS:
        return kBarSearchResults;
    case IDR_MENUBAR_ABOUT:
        return kBarAbout;
    default:
        return {};
    }
}

} // namespace res

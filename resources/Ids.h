// Every number that the program's resources, screens and controls share:
// dialog templates and their controls, the style words of those controls,
// menu bars and the menu, commands, the controls' notices, strings and
// bitmaps. Each is written here once; everything else uses the names.
#pragma once

#include "platform/Types.h"

#include <string_view>

namespace res {

// --- Dialog templates -------------------------------------------------------

inline constexpr plat::UINT IDD_ABOUT = 130;
inline constexpr plat::UINT IDD_HOME = 132;
inline constexpr plat::UINT IDD_RECORD_LIST = 133;
inline constexpr plat::UINT IDD_COVER = 134;
inline constexpr plat::UINT IDD_INDEX = 135;
inline constexpr plat::UINT IDD_DETAIL = 139;
inline constexpr plat::UINT IDD_OPTIONS = 161;
inline constexpr plat::UINT IDD_FOOTNOTE = 164;
inline constexpr plat::UINT IDD_SEARCH = 165;
inline constexpr plat::UINT IDD_SEARCH_RESULTS = 166;

// --- Controls of the templates ------------------------------------------------

// In more than one template.
inline constexpr int IDC_LOGO = 1006;      // About (a tap opens the legal form), record list
inline constexpr int IDC_SEPARATOR = 1050; // Index, Options, search input

// About.
inline constexpr int IDC_ABOUT_PRODUCT = 1022;
inline constexpr int IDC_ABOUT_LEGAL_NOTICE = 1023;
inline constexpr int IDC_ABOUT_DATABASE = 1024;
inline constexpr int IDC_ABOUT_TEXT = 1025;
inline constexpr int IDC_ABOUT_LEGAL_BOX = 1032;
inline constexpr int IDC_ABOUT_VERSION = 1040;
inline constexpr int IDC_ABOUT_EXIT_MESSAGE = 1074;

// Home. The title image and the logo also arrive as commands when tapped.
inline constexpr int IDC_HOME_SUBJECTS = 1007;
inline constexpr int IDC_HOME_TITLE1 = 1010;
inline constexpr int IDC_HOME_TITLE2 = 1011;
inline constexpr int IDC_HOME_TITLE_IMAGE = 1012;
inline constexpr int IDC_HOME_LOGO = 1013;
inline constexpr int IDC_HOME_PROMPT = 1017;
inline constexpr int IDC_HOME_NO_DATABASE = 1029;

// Record list: the three choosers, then the entries.
inline constexpr int IDC_LEVEL1 = 1000;
inline constexpr int IDC_LEVEL2 = 1002;
inline constexpr int IDC_LEVEL3 = 1003;
inline constexpr int IDC_RECORD_LIST = 1004;

// Cover.
inline constexpr int IDC_COVER_PICTURE = 1014;

// Index.
inline constexpr int IDC_INDEX_LIST = 1008;
inline constexpr int IDC_INDEX_TITLE = 1073;

// Detail and footnote: the content views.
inline constexpr int IDC_DETAIL_VIEW = 1028;
inline constexpr int IDC_FOOTNOTE_VIEW = 1048;

// Options.
inline constexpr int IDC_OPTIONS_TITLE = 1041;
inline constexpr int IDC_OPTIONS_FONT_LABEL = 1042;
inline constexpr int IDC_OPTIONS_SIZE_LABEL = 1043;
inline constexpr int IDC_OPTIONS_SIZE_SPIN = 1044;
inline constexpr int IDC_OPTIONS_SIZE = 1045;
inline constexpr int IDC_OPTIONS_FONT = 1046;
inline constexpr int IDC_OPTIONS_FONT_SPIN = 1062;
inline constexpr int IDC_OPTIONS_RESULTS_LABEL = 1070;
inline constexpr int IDC_OPTIONS_RESULTS = 1071;
inline constexpr int IDC_OPTIONS_RESULTS_SPIN = 1072;
inline constexpr int IDC_OPTIONS_CLEARTYPE = 1075;

// Search input.
inline constexpr int IDC_SEARCH_TITLE = 1051;
inline constexpr int IDC_SEARCH_LABEL = 1052;
inline constexpr int IDC_SEARCH_TEXT = 1053;
inline constexpr int IDC_SEARCH_MATCH_CASE = 1054;

// Search results.
inline constexpr int IDC_RESULTS_LIST = 1056;
inline constexpr int IDC_RESULTS_STATUS = 1060;

// --- Style words ----------------------------------------------------------------

// Templates: pop-up, hidden until shown unless said otherwise.
inline constexpr plat::DWORD kScreenDialogStyle = 0x80800840;        // border, centred
inline constexpr plat::DWORD kVisibleScreenDialogStyle = 0x90800840; // ... visible (Home)
inline constexpr plat::DWORD kFootnoteDialogStyle = 0x80C80040;      // caption, system menu
inline constexpr plat::DWORD kSearchDialogStyle = 0x80C00040;        // caption
inline constexpr plat::DWORD kSearchResultsDialogStyle = 0x80800040; // border

// Controls, visible children unless said otherwise. Statics that report taps
// (the title image, the logo, the choosers' placeholders, the content views)
// carry SS_NOTIFY; the cover's picture and the record list's logo do not, so
// taps go through them to the dialog.
inline constexpr plat::DWORD kStaticStyle = 0x50000000;
inline constexpr plat::DWORD kTitleLineStyle = 0x50004000; // a long title ends with an ellipsis
inline constexpr plat::DWORD kNotifyStaticStyle = 0x50000100;
inline constexpr plat::DWORD kGroupStaticStyle = 0x50020000;
inline constexpr plat::DWORD kCentredGroupStaticStyle = 0x50020001;
inline constexpr plat::DWORD kHiddenStaticStyle = 0x40000000;   // a hidden child
inline constexpr plat::DWORD kNoDatabaseStyle = 0x40800001;     // hidden, bordered, centred
inline constexpr plat::DWORD kSeparatorStyle = 0x50800000;      // bordered, 1 unit high
inline constexpr plat::DWORD kGroupSeparatorStyle = 0x50820000; // ... starting a group
inline constexpr plat::DWORD kLogoStyle = 0x5000010E;           // SS_BITMAP | SS_NOTIFY
inline constexpr plat::DWORD kBitmapStyle = 0x5000000E;         // SS_BITMAP
// Report, owner data, single selection, no header, border, tab stop.
inline constexpr plat::DWORD kListStyle = 0x50815005;
// Hidden, multi-line, read-only, return keys kept, vertical scroll, border, tab stop.
inline constexpr plat::DWORD kLegalBoxStyle = 0x40A11C44;
inline constexpr plat::DWORD kFontListStyle = 0x50010101; // notify, no integral height
// Wrap, set buddy integer, align left, auto buddy, arrow keys, horizontal, no thousands.
inline constexpr plat::DWORD kWrapSpinStyle = 0x500000FB;
inline constexpr plat::DWORD kSpinStyle = 0x500000FA; // ... without wrap
inline constexpr plat::DWORD kNumberEditStyle = 0x50012000;
inline constexpr plat::DWORD kSearchEditStyle = 0x50810080; // bordered, scrolls horizontally
inline constexpr plat::DWORD kCheckBoxStyle = 0x50010003;   // automatic check box

// What the program's own controls make or default to.
inline constexpr plat::DWORD kChildStyle = 0x56000000;          // clips siblings and children
inline constexpr plat::DWORD kChooserArrowStyle = 0x5000030E;   // SS_BITMAP | SS_NOTIFY | SS_CENTERIMAGE
inline constexpr plat::DWORD kChooserCaptionStyle = 0x5000018C; // one line, no prefix, SS_NOTIFY
inline constexpr plat::DWORD kDropDownListStyle = 0x50805005;   // kListStyle without the tab stop

// --- Menu bars and the menu -----------------------------------------------------

inline constexpr plat::UINT IDR_MENUBAR_SEARCH = 102;         // Search, Cancel
inline constexpr plat::UINT IDR_MENUBAR_OPTIONS = 103;        // Done, Cancel
inline constexpr plat::UINT IDR_MENUBAR_DONE = 104;           // Done
inline constexpr plat::UINT IDR_MENUBAR_SEARCH_RESULTS = 105; // Done, New Search
inline constexpr plat::UINT IDR_MENUBAR_ABOUT = 107;          // Done, Legal
inline constexpr plat::UINT IDR_MENUBAR_MAIN = 145;           // the database button and "Menu"
inline constexpr plat::UINT IDR_MENU = 167;                   // the "Menu" drop-down

// --- Commands ---------------------------------------------------------------------

// The "Menu" drop-down.
inline constexpr plat::UINT ID_HOME = 1005;
inline constexpr plat::UINT ID_INDEX = 1008;
inline constexpr plat::UINT ID_SEARCH = 1037;
inline constexpr plat::UINT ID_OPTIONS = 32790;
inline constexpr plat::UINT ID_BEAM_DATABASE = 32792;
inline constexpr plat::UINT ID_DELETE_DATABASE = 32796;
inline constexpr plat::UINT ID_REFRESH = 32831;
inline constexpr plat::UINT ID_ABOUT = 40012;
inline constexpr plat::UINT ID_EXIT = 40013;

// The menu bars' buttons besides IDOK and IDCANCEL.
inline constexpr plat::UINT ID_DATABASE_BUTTON = 32771;
inline constexpr plat::UINT ID_MENU_BUTTON = 32787;
inline constexpr plat::UINT ID_LEGAL = 1035;
inline constexpr plat::UINT ID_STOP_SEARCH = 1036; // also ends the Options dialog as Cancel does
inline constexpr plat::UINT ID_NEW_SEARCH = 1057;

// Back closes a screen as OK and Cancel do; the Options dialog's other
// result that counts like OK.
inline constexpr plat::UINT ID_BACK = 1027;
inline constexpr plat::UINT ID_OPTIONS_APPLIED = 1047;

// The database pop-up: item i of the catalogue.
inline constexpr plat::UINT ID_FIRST_DATABASE = 50000;

// --- The controls' notices to their screen -----------------------------------------

// WM_USER + 1 and + 2; the ids below every user include no window header.
inline constexpr plat::UINT WM_HL_PROMPT = 0x0401; // a prompt or status changed
inline constexpr plat::UINT WM_HL_BACK = 0x0402;   // back request, control id in wParam

// --- Strings --------------------------------------------------------------------------

inline constexpr plat::UINT IDS_APP_NAME = 5;
inline constexpr plat::UINT IDS_HOME_TITLE1 = 6;
inline constexpr plat::UINT IDS_HOME_TITLE2 = 7;
inline constexpr plat::UINT IDS_HOME_PROMPT = 9;
inline constexpr plat::UINT IDS_DETAIL_TITLE = 15;
inline constexpr plat::UINT IDS_PRODUCT = 19;
inline constexpr plat::UINT IDS_NO_DATABASES = 20;
inline constexpr plat::UINT IDS_LEGAL_TERMS = 22;
inline constexpr plat::UINT IDS_CHOOSE_HERE = 27;
inline constexpr plat::UINT IDS_INDEX_TITLE = 32773;
inline constexpr plat::UINT IDS_TOOLTIP_SKIP = 32776; // stands for the empty tooltip; never loaded
inline constexpr plat::UINT IDS_TOOLTIP_BACK = 32780;
inline constexpr plat::UINT IDS_TOOLTIP_HOME = 32781;
inline constexpr plat::UINT IDS_TOOLTIP_INDEX = 32782;
inline constexpr plat::UINT IDS_TOOLTIP_SEARCH = 32783;
inline constexpr plat::UINT IDS_TOOLTIP_CANCEL = 32784;
inline constexpr plat::UINT IDS_MENU = 32789;
inline constexpr plat::UINT IDS_DELETE_FAILED = 32793;
inline constexpr plat::UINT IDS_DELETE_DONE = 32795;
inline constexpr plat::UINT IDS_OPTIONS_TITLE = 32798;
inline constexpr plat::UINT IDS_DELETE_CONFIRM = 32799;
inline constexpr plat::UINT IDS_OPTIONS_FONT = 32800;
inline constexpr plat::UINT IDS_OPTIONS_SIZE = 32801;
inline constexpr plat::UINT IDS_TOOLTIP_SAVE = 32802;
inline constexpr plat::UINT IDS_DATABASE_DEFAULT = 32803;
inline constexpr plat::UINT IDS_CROSS_REFERENCE = 32804;
inline constexpr plat::UINT IDS_SEARCH = 32805;
inline constexpr plat::UINT IDS_SEARCH_FOR = 32806;
inline constexpr plat::UINT IDS_CANCEL = 32807;
inline constexpr plat::UINT IDS_MATCH_CASE = 32808;
inline constexpr plat::UINT IDS_NEW_SEARCH = 32810;
inline constexpr plat::UINT IDS_STOP_SEARCH = 32811;
inline constexpr plat::UINT IDS_NO_RESULTS = 32812;
inline constexpr plat::UINT IDS_SEARCH_CANCELLED = 32813;
inline constexpr plat::UINT IDS_SEARCH_COMPLETE = 32814;
inline constexpr plat::UINT IDS_SEARCHING = 32815;
inline constexpr plat::UINT IDS_TAPI_ERROR = 32817;
inline constexpr plat::UINT IDS_CONFIRM_CALL = 32818;
inline constexpr plat::UINT IDS_CONFIRM_WEB = 32819;
inline constexpr plat::UINT IDS_CONFIRM_EMAIL = 32820;
inline constexpr plat::UINT IDS_OLDER_FORMAT = 32821;
inline constexpr plat::UINT IDS_NEWER_FORMAT = 32822;
inline constexpr plat::UINT IDS_CANNOT_OPEN = 32823;
inline constexpr plat::UINT IDS_NO_DEVICES = 32824;
inline constexpr plat::UINT IDS_CONFIRM_DELETE_CAPTION = 32826;
inline constexpr plat::UINT IDS_SUCCESS_CAPTION = 32827;
inline constexpr plat::UINT IDS_DBTYPE_FREEWARE = 32828; // types 0..3 follow in order
inline constexpr plat::UINT IDS_DBTYPE_SHAREWARE = 32829;
inline constexpr plat::UINT IDS_DBTYPE_RETAIL = 32830;
inline constexpr plat::UINT IDS_DBTYPE_DEMO = 32831; // the same number as ID_REFRESH, another table
inline constexpr plat::UINT IDS_TOOLTIP_REFRESH = 32834;
inline constexpr plat::UINT IDS_SEARCH_LIMIT = 32835;
inline constexpr plat::UINT IDS_MAX_RESULTS = 32836;
inline constexpr plat::UINT IDS_DONE = 32837;
inline constexpr plat::UINT IDS_DONE_OPTIONS = 32838;
inline constexpr plat::UINT IDS_MORE = 32839;
inline constexpr plat::UINT IDS_LEGAL = 32840;
inline constexpr plat::UINT IDS_EXIT_ENABLED = 32841;
inline constexpr plat::UINT IDS_EXIT_DISABLED = 32842;
inline constexpr plat::UINT IDS_LINK_TOO_LONG = 32850; // ours: an address too long to hand on
inline constexpr plat::UINT IDS_OPENED_FILES = 32851;  // ours: the group of databases opened by name
inline constexpr plat::UINT IDS_LINK_REFUSED = 32852;  // ours: an address the checks refuse

// --- Bitmaps ----------------------------------------------------------------------------

inline constexpr plat::UINT IDB_LOGO = 131;
inline constexpr plat::UINT IDB_ARROW_OPEN = 143;
inline constexpr plat::UINT IDB_ARROW_CLOSED = 144;

// A logo static's text: the logo's bitmap id as a resource name.
inline constexpr std::u16string_view kLogoText = u"#131";

} // namespace res

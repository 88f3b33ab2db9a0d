// The program's string table: every user-visible text by id.
#pragma once

#include "platform/Types.h"

#include <string_view>

namespace res {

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
inline constexpr plat::UINT IDS_DBTYPE_DEMO = 32831;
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
inline constexpr plat::UINT IDS_LINK_REFUSED = 32851;  // ours: an address the checks refuse

// The text of string id, or an empty view when the table has none.
std::u16string_view LoadString(plat::UINT id);

} // namespace res

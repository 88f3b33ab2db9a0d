#include "resources/StringTable.h"

#include <algorithm>
#include <array>
#include <utility>

namespace res {

namespace {

struct Entry {
    plat::UINT id;
    std::u16string_view text;
};

// Sorted by id.
constexpr Entry kStrings[] = {
    {IDS_APP_NAME, u"Quillora"},
    {IDS_HOME_TITLE1, u"Powered by"},
    {IDS_HOME_TITLE2, u"Kestrelon\u00AE"},
    {IDS_HOME_PROMPT, u"Select a subject area:"},
    {IDS_DETAIL_TITLE, u"Detail"},
    {IDS_PRODUCT, u"Product"},
    {IDS_NO_DATABASES, u"No databases loaded.\n\n"
                       u"Please visit www.harborlane.example to download a database."},
    {IDS_LEGAL_TERMS,
     u"Kestrelon Quillora and the databases it shows are provided \"as is\", without warranty of any kind, "
     u"express or implied, including the warranties of merchantability, fitness for a particular purpose "
     u"and non-infringement.\n\n"
     u"Each database is the work of its publisher, who alone answers for what it says. Check addresses, "
     u"opening times and prices before you rely on them.\n\n"
     u"In no event shall Harborlane or the publisher of a database be liable for any damages, direct or "
     u"indirect, arising from the use of this program or of the information it shows, or from being unable "
     u"to use them.\n\n"
     u"These terms are governed by the laws of the country in which Harborlane has its registered office, "
     u"without regard to its rules on the conflict of laws.\n\n"
     u"Kestrelon\u00AE and Quillora are trademarks of Harborlane. All other names and marks belong to their "
     u"owners."},
    {IDS_CHOOSE_HERE, u"Please choose here"},
    {IDS_INDEX_TITLE, u"Index"},
    {IDS_TOOLTIP_SKIP, u"SKIP"},
    {IDS_TOOLTIP_BACK, u"Go Back"},
    {IDS_TOOLTIP_HOME, u"View Home"},
    {IDS_TOOLTIP_INDEX, u"View Index"},
    {IDS_TOOLTIP_SEARCH, u"Search Database"},
    {IDS_TOOLTIP_CANCEL, u"Cancel"},
    {IDS_MENU, u"Menu"},
    {IDS_DELETE_FAILED,
     u"\"%s\"\ncould not be deleted!\n\nIf this is on a card, please check the protection tab."},
    {IDS_DELETE_DONE, u"\"%s\"\nwas successfully removed."},
    {IDS_OPTIONS_TITLE, u"Options"},
    {IDS_DELETE_CONFIRM, u"\"%s\"\nwill be removed!"},
    {IDS_OPTIONS_FONT, u"Font:"},
    {IDS_OPTIONS_SIZE, u"Size Adjustment:"},
    {IDS_TOOLTIP_SAVE, u"Save"},
    {IDS_DATABASE_DEFAULT, u"Database Default"},
    {IDS_CROSS_REFERENCE, u" Cross Reference"},
    {IDS_SEARCH, u"Search"},
    {IDS_SEARCH_FOR, u"Search for:"},
    {IDS_CANCEL, u"Cancel"},
    {IDS_MATCH_CASE, u"Match case"},
    {IDS_NEW_SEARCH, u"New Search"},
    {IDS_STOP_SEARCH, u"Stop Search"},
    {IDS_NO_RESULTS, u"No Results"},
    {IDS_SEARCH_CANCELLED, u"Search Cancelled"},
    {IDS_SEARCH_COMPLETE, u"Search Complete"},
    {IDS_SEARCHING, u"Searching..."},
    {IDS_TAPI_ERROR, u"The system has return a TAPI error.\nerror = (0x%d)"},
    {IDS_CONFIRM_CALL, u"Would you like to call:\n%s\n%s"},
    {IDS_CONFIRM_WEB, u"Go OnLine to:\n%s"},
    {IDS_CONFIRM_EMAIL, u"Would you like to send an email to:\n'%s'"},
    {IDS_OLDER_FORMAT,
     u"This version of the database will not run correctly on this version of the Quillora.\n\n"
     u"Please visit www.harborlane.example for the latest version."},
    {IDS_NEWER_FORMAT, u"This product requires an updated version of the Quillora.\n\n"
                       u"Please visit www.harborlane.example for the latest version."},
    {IDS_CANNOT_OPEN, u"Cannot open database."},
    {IDS_NO_DEVICES, u"No devices were found."},
    {IDS_CONFIRM_DELETE_CAPTION, u"Confirm File Delete"},
    {IDS_SUCCESS_CAPTION, u"Success!"},
    {IDS_DBTYPE_FREEWARE, u"Freeware Database"},
    {IDS_DBTYPE_SHAREWARE, u"Shareware Database"},
    {IDS_DBTYPE_RETAIL, u"Retail Database"},
    {IDS_DBTYPE_DEMO, u"Demo Database"},
    {IDS_TOOLTIP_REFRESH, u"Refresh Database List"},
    {IDS_SEARCH_LIMIT, u"Search (max items returned)"},
    {IDS_MAX_RESULTS, u"Maximum Results:"},
    {IDS_DONE, u"Done"},
    {IDS_DONE_OPTIONS, u"Done"},
    {IDS_MORE, u"More..."},
    {IDS_LEGAL, u"Legal"},
    {IDS_EXIT_ENABLED, u"Exit enabled"},
    {IDS_EXIT_DISABLED, u"Exit disabled"},
    {IDS_LINK_TOO_LONG, u"This address is too long to open."},
    {IDS_OPENED_FILES, u"Opened files"},
    {IDS_LINK_REFUSED, u"This address cannot be opened."},
};

static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const Entry& a, const Entry& b) { return a.id < b.id; }) &&
                  std::adjacent_find(std::begin(kStrings), std::end(kStrings),
                                     [](const Entry& a, const Entry& b) { return a.id == b.id; }) ==
                      std::end(kStrings),
              "string table ids must be sorted and unique");

} // namespace

std::u16string_view LoadString(plat::UINT id) {
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                     [](const Entry& e, plat::UINT v) { return e.id < v; });
    if (it == std::end(kStrings) || it->id != id)
        return {};
    return it->text;
}

} // namespace res

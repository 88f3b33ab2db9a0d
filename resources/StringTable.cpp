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
    {5, u"Quillora"},
    {32828, u"Freeware Database"},
    {32829, u"Shareware Database"},
    {32830, u"Retail Database"},
    {32831, u"Demo Database"},
};

} // namespace

std::u16string_view LoadString(plat::UINT id) {
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                     [](const Entry& e, plat::UINT v) { return e.id < v; });
    if (it == std::end(kStrings) || it->id != id)
        return {};
    return it->text;
}

} // namespace res

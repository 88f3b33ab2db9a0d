#include "resources/Menus.h"

namespace res {

namespace {

constexpr plat::WORD kBar145[] = {167,    2,      0xFFFE, 32771, 4,    0x10,  19, 0,
                                  0xFFFF, 0xFFFE, 32787,  4,     0x18, 32789, 0,  0};
constexpr plat::WORD kBar102[] = {0,      2,      0xFFFE, 1, 4,    0x10,  32805, 0,
                                  0xFFFF, 0xFFFE, 2,      4, 0x10, 32807, 0,     0xFFFF};
constexpr plat::WORD kBar103[] = {0,      2,      0xFFFE, 1, 4,    0x10,  32838, 0,
                                  0xFFFF, 0xFFFE, 2,      4, 0x10, 32807, 0,     0xFFFF};
constexpr plat::WORD kBar104[] = {0, 1, 0xFFFE, 1, 4, 0x10, 32837, 0, 0xFFFF};
constexpr plat::WORD kBar105[] = {0,      2,      0xFFFE, 1, 4,    0x10,  32837, 0,
                                  0xFFFF, 0xFFFE, 1057,   4, 0x10, 32810, 0,     0xFFFF};
constexpr plat::WORD kBar107[] = {0,      2,      0xFFFE, 1, 4,    0x10,  32837, 0,
                                  0xFFFF, 0xFFFE, 1035,   4, 0x10, 32840, 0,     0xFFFF};

} // namespace

std::optional<MenuResource> FindMenu(plat::UINT id) {
    static constexpr MenuItem kMenu167[] = {
        {1005, u"Home"},   {1008, u"Index"},          {1037, u"Search"}, {32831, u"Refresh"},
        {40012, u"About"}, {32792, u"Beam Database"}, {0, nullptr},      {32796, u"Delete Database"},
        {0, nullptr},      {32790, u"Options"},       {40013, u"Exit"}};
    if (id != 167)
        return std::nullopt;
    return MenuResource{u"Menu", kMenu167};
}

std::span<const plat::WORD> FindMenuBar(plat::UINT id) {
    switch (id) {
    case 145:
        return kBar145;
    case 102:
        return kBar102;
    case 103:
        return kBar103;
    case 104:
        return kBar104;
    case 105:
        return kBar105;
    case 107:
        return kBar107;
    default:
        return {};
    }
}

} // namespace res

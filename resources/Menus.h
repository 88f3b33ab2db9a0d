// The "Menu" drop-down and the menu bar resources as the word arrays the
// shell's menu bar reads: the menu id (0 none), the button count, then per
// button: image (0xFFFE none), command, state (4 enabled), style (0x10
// autosize, 0x18 with a drop-down), label string id, 0, sub-menu (0xFFFF
// none).
#pragma once

#include "platform/Types.h"

#include <optional>
#include <span>
#include <string_view>

namespace res {

// One item of a menu: a command and its text, or a separator (text null).
struct MenuItem {
    plat::UINT id;
    const char16_t* text;
};

// A menu resource: one pop-up with its title and items, as data; the
// window system makes the menu from it.
struct MenuResource {
    std::u16string_view title;
    std::span<const MenuItem> items;
};

// IDR_MENU; nothing for other ids.
std::optional<MenuResource> FindMenu(plat::UINT id);

// The words of an IDR_MENUBAR_ menu bar; empty for others.
std::span<const plat::WORD> FindMenuBar(plat::UINT id);

} // namespace res

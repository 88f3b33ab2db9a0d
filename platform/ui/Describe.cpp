#include "platform/ui/Describe.h"

#include "platform/kernel/Unicode.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WindowSystem.h"

#include <nlohmann/json.hpp>

namespace plat {

namespace {

using Json = nlohmann::ordered_json;

// Deeper trees than this are cut: a dump must end even on a broken tree.
constexpr int kMaxDepth = 64;

Json HandleJson(Hwnd hwnd) {
    return hwnd ? Json(hwnd.value) : Json(nullptr);
}

std::string Utf8(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

Json MenuJson(Hmenu menu) {
    Json items = Json::array();
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
        if (state & MF_SEPARATOR) {
            items.push_back({{"separator", true}});
            continue;
        }
        Json item;
        item["text"] = Utf8(GetMenuStringW(menu, UINT(i), MF_BYPOSITION));
        const UINT id = GetMenuItemID(menu, i);
        item["id"] = id == UINT(-1) ? Json(nullptr) : Json(id);
        item["grayed"] = (state & MF_GRAYED) != 0;
        item["checked"] = (state & MF_CHECKED) != 0;
        if (state & MF_POPUP)
            item["submenu"] = true;
        items.push_back(std::move(item));
    }
    return items;
}

// What the window says of itself, merged behind the window system's members.
void AddOwnMembers(Hwnd hwnd, Json& entry) {
    std::string own;
    SendMessageW(hwnd, WM_PLAT_DESCRIBE, 0, LPARAM(&own));
    if (own.empty())
        return;
    if (own.front() != ',') {
        entry["describeError"] = true;
        return;
    }
    own.front() = '{';
    own += '}';
    Json members = Json::parse(own, nullptr, false);
    if (members.is_discarded() || !members.is_object()) {
        entry["describeError"] = true;
        return;
    }
    for (auto& [key, value] : members.items()) {
        if (entry.contains(key) || key == "children")
            continue;
        if (key == "selected" && value.is_number_integer() && value.get<long long>() < 0)
            value = nullptr;
        entry[key] = std::move(value);
    }
}

Json WindowJson(Hwnd hwnd, int depth) {
    if (!IsWindow(hwnd))
        return nullptr;
    Json entry;
    entry["handle"] = hwnd.value;
    entry["class"] = Utf8(GetClassNameW(hwnd));
    const DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
    entry["id"] = (style & WS_CHILD) ? GetDlgCtrlID(hwnd) : 0;
    entry["text"] = Utf8(GetWindowTextW(hwnd));
    entry["visible"] = (style & WS_VISIBLE) != 0;
    entry["enabled"] = IsWindowEnabled(hwnd) != FALSE;
    RECT r;
    GetWindowRect(hwnd, &r);
    entry["rect"] = {r.left, r.top, r.right, r.bottom};
    if (const int id = DialogTemplateId(hwnd))
        entry["template"] = id;
    if (IsModalDialog(hwnd))
        entry["modal"] = true;
    if (GetClassNameW(hwnd) == u"#32768") {
        if (const Hmenu menu = GetTrackedMenu())
            entry["menu"] = MenuJson(menu);
    }
    AddOwnMembers(hwnd, entry);
    Json children = Json::array();
    // The window's answer may have run any code, even destroyed the window.
    if (depth < kMaxDepth && IsWindow(hwnd)) {
        for (Hwnd child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            children.push_back(WindowJson(child, depth + 1));
    }
    entry["children"] = std::move(children);
    return entry;
}

} // namespace

void AppendDescribeString(std::string& out, std::u16string_view text) {
    out += Json(Utf8(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string DescribeWindow(Hwnd hwnd) {
    return WindowJson(hwnd, 0).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string DescribeScreen() {
    Json doc;
    doc["active"] = HandleJson(GetActiveWindow());
    doc["focus"] = HandleJson(GetFocus());
    doc["cursor"] = GetCursor() == LoadCursorW(Hinstance(), IDC_WAIT) ? "wait" : "arrow";
    doc["clipboard"] = Utf8(GetClipboardText());
    doc["title"] = Utf8(GetHostTitle());
    Json windows = Json::array();
    // A copy: a window's answer may change the list.
    const std::vector<Hwnd> tops = ui::WindowSystem::Get().topLevels;
    for (const Hwnd top : tops) {
        if (IsWindow(top))
            windows.push_back(WindowJson(top, 0));
    }
    doc["windows"] = std::move(windows);
    return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace plat

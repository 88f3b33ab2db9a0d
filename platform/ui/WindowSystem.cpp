#include "platform/ui/WindowSystem.h"

#include "platform/gfx/Screen.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/DialogState.h"

#include <algorithm>
#include <functional>

namespace plat::ui {

// Never destroyed: a worker may still post its last message while static
// destruction runs after main returns.
WindowSystem& WindowSystem::Get() {
    static auto* instance = new WindowSystem;
    return *instance;
}

namespace {

// Handles carry the slot index shifted left by one, so that bit 0 stays free
// for the "most recently active pop-up" form of SetForegroundWindow, and the
// slot's generation in the upper 16 bits.
constexpr std::uint32_t IndexOf(Hwnd h) {
    return (h.value & 0xFFFF) >> 1;
}
constexpr std::uint16_t GenerationOf(Hwnd h) {
    return std::uint16_t(h.value >> 16);
}

} // namespace

WindowRecord* WindowSystem::Find(Hwnd hwnd) {
    if (!hwnd || (hwnd.value & 1))
        return nullptr;
    const std::uint32_t index = IndexOf(hwnd);
    if (index == 0 || index >= slots.size())
        return nullptr;
    Slot& slot = slots[index];
    if (slot.generation != GenerationOf(hwnd) || !slot.record)
        return nullptr;
    return slot.record.get();
}

WindowRecord* WindowSystem::FindOrFail(Hwnd hwnd) {
    WindowRecord* w = Find(hwnd);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

Hwnd WindowSystem::NewHandle(std::unique_ptr<WindowRecord> record) {
    std::lock_guard guard(lock);
    if (slots.empty())
        slots.resize(1); // index 0 is never used
    std::uint32_t index;
    if (!freeSlots.empty()) {
        index = freeSlots.back();
        freeSlots.pop_back();
    } else {
        if (slots.size() >= 0x8000)
            return Hwnd();
        index = std::uint32_t(slots.size());
        slots.emplace_back();
    }
    Slot& slot = slots[index];
    const Hwnd h((std::uint32_t(slot.generation) << 16) | (index << 1));
    record->handle = h;
    slot.record = std::move(record);
    return h;
}

void WindowSystem::FreeHandle(Hwnd hwnd) {
    std::unique_ptr<WindowRecord> dying;
    {
        std::lock_guard guard(lock);
        const std::uint32_t index = IndexOf(hwnd);
        if (index == 0 || index >= slots.size())
            return;
        Slot& slot = slots[index];
        dying = std::move(slot.record);
        slot.generation = std::uint16_t(slot.generation + 1);
        if (slot.generation == 0)
            slot.generation = 1;
        freeSlots.push_back(index);
    }
}

const ClassRecord* WindowSystem::FindClass(std::u16string_view name) const {
    for (const auto& c : classes) {
        if (EqualsIgnoreCase(c->name, name))
            return c.get();
    }
    return nullptr;
}

bool WindowSystem::IsDescendantOrSelf(Hwnd ancestor, Hwnd hwnd) {
    for (int depth = 0; depth < 64; ++depth) {
        if (hwnd == ancestor)
            return true;
        WindowRecord* w = Find(hwnd);
        if (!w || !(w->style & WS_CHILD))
            return false;
        hwnd = w->parent;
    }
    return false;
}

Hwnd WindowSystem::TopLevelOf(Hwnd hwnd) {
    for (int depth = 0; depth < 64; ++depth) {
        WindowRecord* w = Find(hwnd);
        if (!w)
            return Hwnd();
        if (!(w->style & WS_CHILD))
            return hwnd;
        hwnd = w->parent;
    }
    return Hwnd();
}

RECT WindowSystem::ClientInWindow(const WindowRecord& w) const {
    RECT r{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
    if (w.style & WS_BORDER) {
        const int b = GetSystemMetrics(SM_CXBORDER);
        r.left += b;
        r.top += b;
        r.right -= b;
        r.bottom -= b;
    }
    if ((w.style & WS_CAPTION) == WS_CAPTION)
        r.top += GetSystemMetrics(SM_CYCAPTION);
    if (w.style & WS_VSCROLL)
        r.right -= GetSystemMetrics(SM_CXVSCROLL);
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

RECT WindowSystem::ScreenRect(const WindowRecord& w) {
    RECT r = w.rect;
    if (w.style & WS_CHILD) {
        if (WindowRecord* p = Find(w.parent)) {
            const RECT pc = ClientScreenRect(*p);
            r = Offset(r, pc.left, pc.top);
        }
    }
    return r;
}

RECT WindowSystem::ClientScreenRect(const WindowRecord& w) {
    const RECT wr = ScreenRect(w);
    return Offset(ClientInWindow(w), wr.left, wr.top);
}

Region WindowSystem::VisibleRegion(Hwnd hwnd, bool clientOnly) {
    WindowRecord* w = Find(hwnd);
    if (!w || !IsWindowVisible(hwnd))
        return Region();
    RECT bounds = clientOnly ? ClientScreenRect(*w) : ScreenRect(*w);
    // Clipped by every ancestor's client area.
    for (Hwnd a = hwnd; WindowRecord* ar = Find(a);) {
        if (!(ar->style & WS_CHILD))
            break;
        WindowRecord* p = Find(ar->parent);
        if (!p)
            break;
        Intersect(&bounds, bounds, ClientScreenRect(*p));
        a = ar->parent;
    }
    Intersect(&bounds, bounds, ScreenBoundsRect());
    Region region(bounds);
    if (region.Empty())
        return region;
    // Siblings above the window, and above each ancestor, cover it.
    for (Hwnd a = hwnd; WindowRecord* ar = Find(a);) {
        const std::vector<Hwnd>* siblings = nullptr;
        if (ar->style & WS_CHILD) {
            if (WindowRecord* p = Find(ar->parent))
                siblings = &p->children;
        } else {
            siblings = &topLevels;
        }
        if (siblings) {
            for (Hwnd s : *siblings) {
                if (s == a)
                    break;
                WindowRecord* sr = Find(s);
                if (sr && (sr->style & WS_VISIBLE))
                    region.Subtract(ScreenRect(*sr));
            }
        }
        if (!(ar->style & WS_CHILD))
            break;
        a = ar->parent;
    }
    if (clientOnly) {
        for (Hwnd c : w->children) {
            WindowRecord* cr = Find(c);
            if (cr && (cr->style & WS_VISIBLE))
                region.Subtract(ScreenRect(*cr));
        }
    }
    return region;
}

RECT ScreenBoundsRect() {
    const ScreenProfile& p = GetScreenProfile();
    return RECT{0, 0, p.width, p.height};
}

void WindowSystem::ExposeScreen(const RECT& screen) {
    if (Empty(screen))
        return;
    std::vector<Hwnd> all;
    std::function<void(Hwnd)> collect = [&](Hwnd h) {
        WindowRecord* w = Find(h);
        if (!w || !(w->style & WS_VISIBLE))
            return;
        all.push_back(h);
        for (Hwnd c : w->children)
            collect(c);
    };
    for (Hwnd t : topLevels)
        collect(t);
    for (Hwnd h : all) {
        WindowRecord* w = Find(h);
        if (!w)
            continue;
        Region whole = VisibleRegion(h, false);
        whole.Intersect(screen);
        if (whole.Empty())
            continue;
        w->ncDirty = true;
        Region client = VisibleRegion(h, true);
        client.Intersect(screen);
        const RECT origin = ClientScreenRect(*w);
        for (const RECT& r : client.Rects())
            w->update.Add(Offset(r, -origin.left, -origin.top));
        if (!client.Empty())
            w->erase = true;
    }
}

void WindowSystem::RaiseTopLevel(Hwnd hwnd) {
    WindowRecord* target = Find(hwnd);
    if (!target || (target->style & WS_CHILD))
        return;
    // The owner chain from the root down to the window.
    std::vector<Hwnd> path;
    for (Hwnd h = hwnd; WindowRecord* w = Find(h); h = w->owner) {
        path.insert(path.begin(), h);
        if (!w->owner || path.size() > 64)
            break;
    }
    const Hwnd root = path.front();
    auto ownedBy = [&](Hwnd owner) {
        std::vector<Hwnd> out;
        for (Hwnd t : topLevels) {
            WindowRecord* w = Find(t);
            if (w && w->owner == owner && t != owner)
                out.push_back(t);
        }
        return out;
    };
    // Front-to-back order of the owner group: each window's owned windows
    // above it, the path to the raised window first among its siblings.
    std::vector<Hwnd> ordered;
    std::function<void(Hwnd, std::size_t)> emit = [&](Hwnd node, std::size_t depth) {
        if (std::find(ordered.begin(), ordered.end(), node) != ordered.end() || depth > 64)
            return;
        std::vector<Hwnd> owned = ownedBy(node);
        if (depth + 1 < path.size()) {
            auto it = std::find(owned.begin(), owned.end(), path[depth + 1]);
            if (it != owned.end())
                std::rotate(owned.begin(), it, it + 1);
        }
        for (Hwnd o : owned)
            emit(o, depth + 1 < path.size() && o == path[depth + 1] ? depth + 1 : path.size());
        ordered.push_back(node);
    };
    emit(root, 0);
    std::vector<Hwnd> rest;
    for (Hwnd t : topLevels) {
        if (std::find(ordered.begin(), ordered.end(), t) == ordered.end())
            rest.push_back(t);
    }
    const std::vector<Hwnd> before = topLevels;
    ordered.insert(ordered.end(), rest.begin(), rest.end());
    topLevels = ordered;
    PartitionBands();
    ExposeRaised(before);
}

bool WindowSystem::InTopmostBand(Hwnd hwnd) {
    for (int depth = 0; depth < 64; ++depth) {
        WindowRecord* w = Find(hwnd);
        if (!w || (w->style & WS_CHILD))
            return false;
        if (w->exStyle & WS_EX_TOPMOST)
            return true;
        if (!w->owner || w->owner == hwnd)
            return false;
        hwnd = w->owner;
    }
    return false;
}

void WindowSystem::PartitionBands() {
    std::stable_partition(topLevels.begin(), topLevels.end(), [&](Hwnd t) { return InTopmostBand(t); });
}

void WindowSystem::ExposeRaised(const std::vector<Hwnd>& before) {
    if (before == topLevels)
        return;
    auto rank = [](const std::vector<Hwnd>& order, Hwnd h) {
        return std::size_t(std::find(order.begin(), order.end(), h) - order.begin());
    };
    // A window now in front of one it was behind may cover it and show
    // more of itself.
    for (std::size_t i = 0; i < topLevels.size(); ++i) {
        const std::size_t was = rank(before, topLevels[i]);
        bool raised = false;
        for (std::size_t j = i + 1; j < topLevels.size() && !raised; ++j)
            raised = rank(before, topLevels[j]) < was;
        if (!raised)
            continue;
        if (WindowRecord* w = Find(topLevels[i]); w && (w->style & WS_VISIBLE))
            ExposeScreen(ScreenRect(*w));
    }
}

void WindowSystem::SortBands() {
    const std::vector<Hwnd> before = topLevels;
    PartitionBands();
    ExposeRaised(before);
}

LRESULT Send(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* w = WindowSystem::Get().Find(hwnd);
    if (!w || !w->proc)
        return 0;
    WNDPROC proc = w->proc;
    return proc(hwnd, message, wParam, lParam);
}

} // namespace plat::ui

namespace plat {

void ResetWindowSystem() {
    ui::WindowSystem& s = ui::WindowSystem::Get();
    for (int guard = 0; guard < 10000 && !s.topLevels.empty(); ++guard)
        DestroyWindow(s.topLevels.back());
    std::lock_guard guard(s.lock);
    s.queue.clear();
    s.quitPosted = false;
    s.quitCode = 0;
    s.active = s.focus = s.capture = s.stylusTarget = Hwnd();
    s.pendingActivation.reset();
    s.activationDepth = 0;
    s.shiftDown = s.controlDown = s.inputShiftDown = s.inputControlDown = false;
    s.cursor = Hcursor();
}

} // namespace plat

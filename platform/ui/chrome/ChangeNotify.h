// Storage-card notices: a window registered with SHChangeNotifyRegister is
// posted WM_FILECHANGEINFO when a card folder appears in or leaves one of
// the media folders (plat::paths::MediaFolders()), watched with inotify on a
// thread of its own. Every registered window gets its own record, which it
// hands back with SHChangeNotifyFree.
//
// Only the card events are reported (no file-level notices); the folder and
// recursion of the registration are not consulted.
#pragma once

#include "platform/Types.h"
#include "platform/ui/Window.h"

#include <string>

namespace plat {

inline constexpr UINT WM_FILECHANGEINFO = 0x8101;

inline constexpr LONG SHCNE_MEDIAINSERTED = 0x00000020;
inline constexpr LONG SHCNE_MEDIAREMOVED = 0x00000040;
inline constexpr LONG SHCNE_DRIVEREMOVED = 0x00000080;
inline constexpr LONG SHCNE_DRIVEADD = 0x00000100;

struct SHCHANGENOTIFYENTRY {
    DWORD dwEventMask = 0;
    const char16_t* pszWatchDir = nullptr;
    BOOL fRecursive = FALSE;
};

struct FILECHANGEINFO {
    DWORD cbSize = sizeof(FILECHANGEINFO);
    LONG wEventId = 0;
    UINT uFlags = 0;
    std::u16string item; // the card's folder
};

// What WM_FILECHANGEINFO's lParam points to.
struct FILECHANGENOTIFY {
    DWORD dwRefCount = 1;
    FILECHANGEINFO fci;
};

// A window registers once; a second registration replaces its mask.
BOOL SHChangeNotifyRegister(Hwnd hwnd, const SHCHANGENOTIFYENTRY* entry);
BOOL SHChangeNotifyDeregister(Hwnd hwnd);
// Refuses (FALSE) a record it did not hand out or one already freed.
BOOL SHChangeNotifyFree(FILECHANGENOTIFY* notify);

// Posts a notice to every registered window whose mask has the event, as
// the watcher does (tests, the tool's scripts). Thread-safe.
void SHChangeNotifyPost(LONG eventId, std::u16string_view item);
// Records handed out and not yet freed.
std::size_t OutstandingChangeNotices();

} // namespace plat

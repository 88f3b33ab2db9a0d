#include "tools/ScreenChrome.h"

#include "platform/ui/chrome/MenuBar.h"
#include "platform/ui/chrome/Shell.h"

namespace tools {

using namespace plat;

namespace {

constexpr UINT kMenuBar = 145;

} // namespace

void AttachScreenChrome(Hwnd hwnd) {
    SHMENUBARINFO bar;
    bar.hwndParent = hwnd;
    bar.nToolBarId = kMenuBar;
    SHCreateMenuBar(&bar);
    SHINITDLGINFO init;
    init.dwMask = SHIDIM_FLAGS;
    init.hDlg = hwnd;
    init.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
    SHInitDialog(&init);
}

} // namespace tools

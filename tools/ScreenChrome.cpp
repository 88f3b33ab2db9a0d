#include "tools/ScreenChrome.h"

#include "platform/ui/chrome/MenuBar.h"
#include "platform/ui/chrome/Shell.h"
#include "resources/Ids.h"

namespace tools {

using namespace plat;

void AttachScreenChrome(Hwnd hwnd) {
    SHMENUBARINFO bar;
    bar.hwndParent = hwnd;
    bar.nToolBarId = res::IDR_MENUBAR_MAIN;
    SHCreateMenuBar(&bar);
    SHINITDLGINFO init;
    init.dwMask = SHIDIM_FLAGS;
    init.hDlg = hwnd;
    init.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN;
    SHInitDialog(&init);
}

} // namespace tools

#include "platform/ui/controls/CommonControls.h"

namespace plat {

void RegisterControlClasses() {
    RegisterStaticClass();
    RegisterButtonClass();
    RegisterEditClass();
    RegisterListBoxClass();
    RegisterUpDownClass();
    RegisterListViewClass();
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    if (!init || init->dwSize < sizeof(INITCOMMONCONTROLSEX))
        return FALSE;
    RegisterControlClasses();
    return TRUE;
}

} // namespace plat

#include "platform/ui/controls/CommonControls.h"

#include "platform/ui/controls/ControlData.h"

namespace plat {

void RegisterControlClasses() {
    static constexpr struct {
        const char16_t* name;
        WNDPROC proc;
    } kClasses[] = {{u"STATIC", &StaticWndProc},
                    {u"BUTTON", &ButtonWndProc},
                    {u"EDIT", &EditWndProc},
                    {u"LISTBOX", &ListBoxWndProc},
                    {u"msctls_updown32", &UpDownWndProc},
                    {u"SysListView32", &ListViewWndProc}};
    for (const auto& c : kClasses)
        controls::RegisterControlClass(c.name, c.proc);
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    if (!init || init->dwSize < sizeof(INITCOMMONCONTROLSEX))
        return FALSE;
    RegisterControlClasses();
    return TRUE;
}

} // namespace plat

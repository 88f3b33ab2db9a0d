#include "platform/gfx/ScaleForScreen.h"

#include "platform/gfx/Dc.h"

#include <cstdint>
#include <cstdlib>

namespace {

int dpiCache[2] = {0, 0};

int ReadDpi(int index) {
    const plat::Hdc dc = plat::GetDC(plat::Hwnd());
    if (!dc)
        return -1;
    const int dpi = plat::GetDeviceCaps(dc, index);
    plat::ReleaseDC(plat::Hwnd(), dc);
    return dpi;
}

} // namespace

int ScreenDpi(ScreenAxis axis) {
    int& cached = dpiCache[axis == ScreenAxis::Vertical ? 0 : 1];
    if (cached == 0)
        cached = ReadDpi(axis == ScreenAxis::Vertical ? plat::LOGPIXELSY : plat::LOGPIXELSX);
    return cached;
}

void ForgetScreenDpi() {
    dpiCache[0] = dpiCache[1] = 0;
}

int ScaleForScreen(int v, ScreenAxis axis) {
    return scale(v, ScreenDpi(axis), 96);
}

int scale(int a, int b, int c) {
    if (c == 0)
        return 0;
    const std::int64_t magnitude = (std::llabs(a) * std::int64_t(b) + c / 2) / c;
    return int(a < 0 ? -magnitude : magnitude);
}

// Image records on arbitrary bytes: Decode (BMP or JPEG by the first two
// bytes) scales to the screen as it loads, then FitToScreen and a DIB
// section of the result run on what was decoded. The first byte picks a
// 96 or 192 dpi screen; the rest is the record, in libFuzzer's allocation of
// exactly its size, so that any read past it is caught.
#include "content/Picture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/Screen.h"
#include "platform/kernel/MessageBox.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void UseScreen(bool high) {
    static int current = -1;
    if (current == int(high))
        return;
    current = int(high);
    setenv("QUILLORA_SCREEN", high ? "480x640@192" : "240x320@96", 1);
    plat::ReloadScreenProfile();
    ForgetScreenDpi();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        plat::SetMessageBoxPresenter([](const plat::MessageBoxRequest&) { return plat::IDOK; });
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    UseScreen(data[0] & 1);
    Picture picture;
    if (!picture.Decode(data + 1, size - 1))
        return 0;
    picture.FitToScreen();
    Picture copy(picture);
    if (const plat::Hbitmap section = copy.MakeDibSection())
        plat::DeleteObject(section);
    return 0;
}

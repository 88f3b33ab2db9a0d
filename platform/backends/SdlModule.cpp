// The entry of the SDL display when it is loaded at run time (Backend.cpp).
#include "platform/backends/SdlDisplay.h"

extern "C" __attribute__((visibility("default"))) plat::Display* QuilloraCreateSdlDisplay() {
    return plat::backends::CreateSdlDisplay().release();
}

// The program entry: picks the display (an SDL window on a desktop, else
// headless) and runs the program. The application object is destroyed by
// the runtime's exit handlers after this returns.
#include "app/Startup.h"
#include "platform/backends/Backend.h"

int main() {
    plat::backends::InstallDisplay();
    return ProgramEntry(plat::Hinstance(1));
}

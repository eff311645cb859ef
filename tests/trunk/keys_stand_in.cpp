// Until the key commands are part of the library, the tracking tests link against
// these stand-ins. They are weak, so the real ones take over once they exist.
#include "ui/keys.h"

__attribute__((weak)) void handleKey() {}
__attribute__((weak)) void showMainMenu(int) {}

#include "main/tray_run.h"

#include <cstdio>

namespace tolvane {

int run_tray() {
    std::fputs("error while running Tolvane: the desktop shell is not built yet\n", stderr);
    return 101;
}

}  // namespace tolvane

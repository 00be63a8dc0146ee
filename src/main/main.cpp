#include <windows.h>

#include <cstdio>

#include "main/app_main.h"

int main() {
    const int code = tolvane::app_main();
    // Detached worker threads (uploads, watchers) end with the process; leave
    // without running static destructors under their feet.
    std::fflush(nullptr);
    ::ExitProcess(static_cast<UINT>(code));
}

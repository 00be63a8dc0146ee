/*
 * Splits the process's command line into wide-string arguments by the Windows shell rules, then
 * copies them out before the system buffer is freed.
 */
#include <windows.h>

#include <shellapi.h>

#include "common/unique_handle.h"
#include "main/command_line.h"

namespace tolvane {

ArgumentList process_arguments() {
    int count = 0;
    wchar_t** raw = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // If splitting fails, the list is empty and does not even hold the program path.
    if (raw == nullptr)
        return {};
    const UniqueLocalMemory owner(raw);  // one LocalAlloc block holds every argument
    return ArgumentList(raw, raw + count);
}

}  // namespace tolvane

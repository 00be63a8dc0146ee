#include <windows.h>

#include "common/process.h"
#include "common/unique_handle.h"

namespace tolvane {

std::uint32_t current_process_id() {
    return ::GetCurrentProcessId();
}

bool process_is_running(std::uint32_t pid) {
    const UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.get(), &code))
        return true;
    // A process that ended is still open to whoever holds a handle to it.
    return code == STILL_ACTIVE;
}

}  // namespace tolvane

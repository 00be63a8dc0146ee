/*
 * Reads environment variables, growing the buffer until the value fits, and asks the system for
 * its temporary folder.
 */
#include <windows.h>

#include "common/env.h"

namespace tolvane {

std::optional<std::wstring> get_env(const wchar_t* name) {
    std::wstring value(64, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        // When the value fits, the call returns its length without the terminator; when it does
        // not, it returns the size needed with it. So needed < size means done, and otherwise the
        // loop retries with needed.
        const DWORD needed =
            ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (needed == 0) {
            // Clearing the last error first tells a missing variable from a set-but-empty one;
            // both return 0.
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::wstring();
        }
        if (needed < value.size()) {
            value.resize(needed);
            return value;
        }
        value.resize(needed);
    }
}

std::wstring system_temp_folder() {
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
    if (length == 0 || length > MAX_PATH + 1)
        return std::wstring();
    return std::wstring(buffer, length);
}

}  // namespace tolvane

/*
 * Builds the Win32 hooks for move_patiently. Each lambda captures its own copies of the paths, so
 * the hooks stay usable after the caller's strings are gone.
 */
#include <windows.h>

#include "common/patient_move.h"

namespace tolvane {

PatientMoveHooks system_move_hooks(const std::wstring& from, const std::wstring& to) {
    return {
        .move =
            [from, to] {
                if (::MoveFileExW(from.c_str(), to.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                    return MoveAttempt{};
                const DWORD error = ::GetLastError();
                // Only access denied and sharing violation count as refusals worth retrying; any
                // other code ends the retries.
                return MoveAttempt{
                    error, error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION};
            },
        .target_is_folder =
            [to] {
                const DWORD attributes = ::GetFileAttributesW(to.c_str());
                // A path whose attributes cannot be read counts as not a folder.
                return attributes != INVALID_FILE_ATTRIBUTES &&
                       (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            },
        .now = [] { return PatienceClock::now(); },
        .pause =
            [](std::chrono::milliseconds pause) { ::Sleep(static_cast<DWORD>(pause.count())); },
    };
}

}  // namespace tolvane

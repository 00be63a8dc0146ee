#pragma once
// Whether a process is still there, by its id.

#include <cstdint>

namespace tolvane {

std::uint32_t current_process_id();

// True while a process with this id runs, and also when one exists that we may
// not look at (another user's): only a process that is surely gone gives false.
// An id can be reused, so true may name another program; callers use it only
// to leave things alone. Any thread.
bool process_is_running(std::uint32_t pid);

}  // namespace tolvane

#pragma once
// A process ended in the middle of an atomic write (killed, crashed, power
// lost) leaves its temporary file behind, and nothing else would ever remove
// it.

#include <string>

namespace tolvane {

// Removes from the folder each temporary file that write_file_atomic names for
// one of the data folder's own files and whose writing process is gone; this
// process counts as gone, so call it at start before anything is written. Every
// other file stays. Each removal is logged at INFO; a file that cannot be
// removed stays silently for the next start. Any thread.
void remove_leftover_temp_files(const std::wstring& folder);

}  // namespace tolvane

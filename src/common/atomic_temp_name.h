#pragma once
// The name of the temporary file that write_file_atomic writes before its
// rename: "<target>.<pid>-<n>.tmp". The writer's process id in the name lets a
// later start tell the leftovers of a process that was cut off mid-write from
// the files of one that is still writing. Pure code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// "<target>.<pid>-<n>.tmp", the numbers in decimal.
std::wstring atomic_temp_name(std::wstring_view target, std::uint32_t pid, std::uint32_t n);

struct AtomicTempName {
    std::wstring_view target;  // the file the temporary one was meant to replace
    std::uint32_t pid = 0;     // the writing process
};

// The parts of a name exactly as atomic_temp_name writes it (decimal numbers
// without sign or leading zeros, a pid that fits 32 bits, a non-empty target);
// none for every other name.
std::optional<AtomicTempName> parse_atomic_temp_name(std::wstring_view name);

}  // namespace tolvane

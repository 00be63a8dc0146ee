#pragma once
// The process environment, read at every call.

#include <optional>
#include <string>

namespace tolvane {

// The variable's value, or none when it is not set. An empty value is returned
// as an empty text (Windows keeps set-but-empty variables).
std::optional<std::wstring> get_env(const wchar_t* name);

// The system's temporary folder (with its trailing separator), or an empty
// text when the system cannot tell.
std::wstring system_temp_folder();

}  // namespace tolvane

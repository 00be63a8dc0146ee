#pragma once
// The per-user data folder and the paths inside it.

#include <string>

namespace tolvane {

// The program's own files in the data folder, each rewritten whole through
// write_file_atomic.
inline constexpr const wchar_t* CONFIG_FILE_NAME = L"config.json";
inline constexpr const wchar_t* TOKEN_FILE_NAME = L"device.bin";
inline constexpr const wchar_t* UPLOAD_STATE_FILE_NAME = L"upload-state.json";

// %LOCALAPPDATA%\Tolvane, read afresh at every call; the system's temporary
// folder stands in when LOCALAPPDATA is unset; an empty value gives the relative
// "Tolvane". The folder is neither created nor tested.
std::wstring app_data_dir();

// <data folder>\logs\tolvane.log
std::wstring log_file_path();

// <data folder>\<name>
std::wstring data_file_path(const wchar_t* name);

}  // namespace tolvane

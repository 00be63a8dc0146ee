/*
 * Builds the data folder path from LOCALAPPDATA, or from the system temporary folder when it is
 * unset, and every file path under it through join_path.
 */
#include "core/data_dir.h"
#include "common/env.h"
#include "common/path_join.h"

namespace tolvane {

std::wstring app_data_dir() {
    const std::optional<std::wstring> local = get_env(L"LOCALAPPDATA");
    const std::wstring base = local ? *local : system_temp_folder();
    return join_path(base, L"Tolvane");
}

std::wstring data_file_path(const wchar_t* name) {
    return join_path(app_data_dir(), name);
}

std::wstring log_file_path() {
    return join_path(join_path(app_data_dir(), L"logs"), L"tolvane.log");
}

}  // namespace tolvane

#pragma once
// The device token, kept only in device.bin under DPAPI (current user).

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tolvane {

std::wstring token_path();
Result<void> save_token(std::string_view token);
std::optional<std::string> load_token();  // never fails: every problem gives none
void delete_token();                      // errors ignored

}  // namespace tolvane

#pragma once

#include <string_view>

#include "common/result.h"

namespace tolvane {

// Nothing when a game flavour folder with Interface or WTF is found at the folder
// the user typed, else an error text for the user.
Result<void> check_game_folder(std::string_view typed);

}  // namespace tolvane

#pragma once
// From any folder in or around a game installation to the game's root folder.

#include <optional>
#include <string>

namespace tolvane {

// The game root at or above an existing folder: a flavour folder named within
// p and its five nearest ancestors gives its parent; failing that, p itself when
// it holds a flavour folder. None when p is not a folder or neither rule holds.
std::optional<std::wstring> find_game_root(const std::wstring& p);

}  // namespace tolvane

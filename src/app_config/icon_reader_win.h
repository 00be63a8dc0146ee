#pragma once
// Reading icons into RGBA through the system's icon and bitmap calls.

#include <windows.h>

#include <optional>

#include "shell/app_context.h"

namespace tolvane {

// The icon group resource of the module at the given size, as RGBA; none when it
// is missing, monochrome or unreadable.
std::optional<shell::RgbaImage> load_icon_rgba(HMODULE module, int resource_id, int width,
                                               int height);

// The pixels of an icon the caller keeps owning; none for a monochrome icon
// (no colour bitmap) or when a bitmap cannot be read.
std::optional<shell::RgbaImage> icon_to_rgba(HICON icon);

}  // namespace tolvane

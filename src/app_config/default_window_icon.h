#pragma once
// The application's default window icon, read from the executable's own icon
// group resource at the system's large-icon size.

#include <optional>

#include "shell/app_context.h"

namespace tolvane {

inline constexpr int DEFAULT_ICON_RESOURCE_ID = 32512;

// None when the resource is missing, the icon is monochrome or any system call
// fails; the program then runs without a window icon.
std::optional<shell::RgbaImage> load_default_window_icon();

}  // namespace tolvane

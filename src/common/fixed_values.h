#pragma once
// Values fixed for the whole program. Each is defined here and nowhere else.

#include <string_view>

#include "app_version.h"

namespace tolvane {

inline constexpr std::string_view PRODUCT_NAME = "Tolvane";
inline constexpr std::string_view APP_VERSION = TOLVANE_VERSION_TEXT;
inline constexpr std::string_view APP_IDENTIFIER = "app.tolvane.desktop";

// The service's default origin: https, no trailing "/". Also the dashboard's base.
inline constexpr std::string_view DEFAULT_API_BASE = "https://tolvane.app";
// The service's name as users know it.
inline constexpr std::string_view SERVICE_SITE_NAME = "Tolvane";
// Every device token the service issues begins with these five characters.
inline constexpr std::string_view DEVICE_TOKEN_PREFIX = "tvd1_";
// Extra entropy that binds the DPAPI protection of device.bin: 33 ASCII bytes.
// Changing it makes every stored device.bin unreadable.
inline constexpr std::string_view TOKEN_ENTROPY = "Tolvane desktop device token v1!!";
static_assert(TOKEN_ENTROPY.size() == 33);
static_assert(DEVICE_TOKEN_PREFIX.size() == 5);

inline constexpr std::string_view USER_AGENT = "TolvaneDesktop/" TOLVANE_VERSION_TEXT;
inline constexpr std::string_view START_LINE = "Tolvane desktop " TOLVANE_VERSION_TEXT " starting";

}  // namespace tolvane

#pragma once
// The text of a registry string value, from its type and raw data. Pure code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

inline constexpr std::uint32_t REGISTRY_SZ = 1;
inline constexpr std::uint32_t REGISTRY_EXPAND_SZ = 2;
inline constexpr std::uint32_t REGISTRY_MULTI_SZ = 7;

// The data as UTF-16 text (an odd last byte ignored, unpaired surrogates shown
// as U+FFFD), trailing NULs removed; in a multi-string the NULs left become line
// feeds. An expandable string stays unexpanded. None for any other type.
std::optional<std::string> decode_registry_string(std::uint32_t type, std::string_view data);

}  // namespace tolvane

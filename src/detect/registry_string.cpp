/*
 * Turns the raw bytes of a registry string value into UTF-8 text. Byte pairs become little-endian
 * UTF-16 units, which are converted and stripped of trailing NULs; in a multi-string the inner
 * NULs become line feeds.
 */
#include "detect/registry_string.h"

#include <algorithm>

#include "common/utf.h"

namespace tolvane {

std::optional<std::string> decode_registry_string(std::uint32_t type, std::string_view data) {
    if (type != REGISTRY_SZ && type != REGISTRY_EXPAND_SZ && type != REGISTRY_MULTI_SZ) {
        return std::nullopt;
    }
    // The size is halved rounding down, so an odd last byte is never read.
    std::wstring units(data.size() / 2, L'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        auto lo = static_cast<unsigned char>(data[2 * i]);
        auto hi = static_cast<unsigned char>(data[2 * i + 1]);
        units[i] = static_cast<wchar_t>(lo | (hi << 8));
    }
    std::string text = utf16_to_utf8(units);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    if (type == REGISTRY_MULTI_SZ)
        std::replace(text.begin(), text.end(), '\0', '\n');
    return text;
}

}  // namespace tolvane

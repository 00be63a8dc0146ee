#pragma once
// The game's flavour folders below a game root. The order is binding: it is the
// order of every test made on them and of the flavours in a report.

#include <array>
#include <string_view>

namespace tolvane {

struct Flavor {
    std::string_view folder;     // "_retail_"
    std::wstring_view folder_w;  // the same name as a path piece
    std::string_view label;      // "Retail"
};

inline constexpr std::array<Flavor, 5> FLAVORS = {{
    {"_retail_", L"_retail_", "Retail"},
    {"_classic_", L"_classic_", "Classic"},
    {"_classic_era_", L"_classic_era_", "Classic Era"},
    {"_anniversary_", L"_anniversary_", "Anniversary"},
    {"_forever_", L"_forever_", "WoW: Forever"},
}};

}  // namespace tolvane

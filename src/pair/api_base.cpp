#include "pair/api_base.h"

#include "common/fixed_values.h"
#include "common/unicode.h"
#include "pair/env_text.h"

namespace tolvane {

std::string api_base_from(const std::optional<std::string>& value) {
    if (!value)
        return std::string(DEFAULT_API_BASE);
    // White space first, slashes second: "x/ /" keeps its inner blank.
    std::string_view base = trim_white_space(*value);
    while (base.ends_with('/'))
        base.remove_suffix(1);
    if (base.empty())
        return std::string(DEFAULT_API_BASE);
    return std::string(base);
}

std::string api_base() {
    return api_base_from(env_unicode_text(L"TOLVANE_API_BASE"));
}

}  // namespace tolvane

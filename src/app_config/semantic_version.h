#pragma once
// "major.minor.patch" version texts. Pure code, usable at compile time.

#include <optional>
#include <string_view>

namespace tolvane {

struct SemanticVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// Three dot-separated decimal numbers without signs, pre-release or build parts;
// none for anything else.
constexpr std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    int parts[3] = {0, 0, 0};
    int index = 0;
    bool has_digit = false;
    for (char c : text) {
        if (c == '.') {
            if (!has_digit || index == 2)
                return std::nullopt;
            ++index;
            has_digit = false;
        } else if (c >= '0' && c <= '9') {
            if (parts[index] > 99'999'999)
                return std::nullopt;
            parts[index] = parts[index] * 10 + (c - '0');
            has_digit = true;
        } else {
            return std::nullopt;
        }
    }
    if (!has_digit || index != 2)
        return std::nullopt;
    return SemanticVersion{parts[0], parts[1], parts[2]};
}

}  // namespace tolvane

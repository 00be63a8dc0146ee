/*
 * Builds and parses temporary names "<target>.<pid>-<n>.tmp". Parsing accepts only what the
 * builder would produce: plain_decimal rejects signs, leading zeros and any non-digit, and the
 * parser then checks both numbers against 32 bits.
 */
#include "common/atomic_temp_name.h"

namespace tolvane {
namespace {

constexpr std::wstring_view TEMP_SUFFIX = L".tmp";

// A decimal number as to_wstring writes it: digits only, no leading zero.
std::optional<std::uint64_t> plain_decimal(std::wstring_view digits) {
    // Ten digits keep the value below 10^10, so the 64-bit sum cannot overflow; values such as
    // 4294967296 still pass here and are rejected by the caller.
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == L'0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const wchar_t c : digits) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    return value;
}

}  // namespace

std::wstring atomic_temp_name(std::wstring_view target, std::uint32_t pid, std::uint32_t n) {
    std::wstring name(target);
    name += L'.';
    name += std::to_wstring(pid);
    name += L'-';
    name += std::to_wstring(n);
    name += TEMP_SUFFIX;
    return name;
}

std::optional<AtomicTempName> parse_atomic_temp_name(std::wstring_view name) {
    if (!name.ends_with(TEMP_SUFFIX))
        return std::nullopt;
    name.remove_suffix(TEMP_SUFFIX.size());
    // The last dash and then the last dot before it split the name, so a target with its own dots
    // and dashes still parses: "a.b-c.7-2" gives target "a.b-c" and pid 7.
    const std::size_t dash = name.rfind(L'-');
    if (dash == std::wstring_view::npos)
        return std::nullopt;
    const std::size_t dot = name.rfind(L'.', dash);
    // A dot at index 0 would leave an empty target.
    if (dot == std::wstring_view::npos || dot == 0)
        return std::nullopt;
    const auto pid = plain_decimal(name.substr(dot + 1, dash - dot - 1));
    const auto n = plain_decimal(name.substr(dash + 1));
    if (!pid || !n || *pid > UINT32_MAX || *n > UINT32_MAX)
        return std::nullopt;
    // The target is a view into the caller's text and lives only as long as that text does.
    return AtomicTempName{name.substr(0, dot), static_cast<std::uint32_t>(*pid)};
}

}  // namespace tolvane

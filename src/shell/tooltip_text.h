#pragma once
// Fitting a tooltip into the notification area's fixed buffer. Pure code.

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// The longest tooltip the system keeps, in UTF-16 units (its buffer holds 128
// with the terminating zero).
inline constexpr std::size_t TRAY_TOOLTIP_MAX_UNITS = 127;

// The text cut to at most max_units UTF-16 units, never between the two halves
// of a surrogate pair.
std::wstring shorten_tooltip(std::wstring_view text,
                             std::size_t max_units = TRAY_TOOLTIP_MAX_UNITS);

}  // namespace shell

#pragma once
// Menu item texts as the system's menus take them. Pure code.

#include <string>
#include <string_view>

namespace shell {

// The label that shows `text` as it is: a menu reads "&" as the mark of the
// access key that follows (and hides it), and shows "&&" as one "&". Any thread.
std::wstring menu_label(std::wstring_view text);

}  // namespace shell

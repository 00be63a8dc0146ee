#pragma once
// The page a browser is given, with status 503, when it asks for an HTML page
// while every connection of the page host is being served (a reload at a busy
// moment): busy_page.html, beside this file, embedded when the shell is built.
// The host puts the bridge scripts into it as into every HTML page;
// with them it says that the program is busy, tries again by itself and
// becomes the program's page once there is room, and, like that page, closes
// at the program's end or says that the program is not running. Pure code.

#include <string>
#include <string_view>

namespace shell {

// The whole HTML document, naming the product. Any thread.
std::string busy_page(std::string_view product_name);

}  // namespace shell

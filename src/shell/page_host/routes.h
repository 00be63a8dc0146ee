#pragma once
// Which answer a request to the page host gets. Pure code: the server feeds it
// parsed requests and acts on the route.

#include <cstdint>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/page_host/http_request.h"

namespace shell {

// Bridge requests live below this prefix; everything else is a page file.
inline constexpr std::string_view BRIDGE_PREFIX = "/__bridge/";
inline constexpr std::string_view KEY_HEADER = "X-Bridge-Key";
inline constexpr std::string_view PAGE_HEADER = "X-Bridge-Page";

struct WindowKey {
    std::string label;
    std::string key_hex;
};

struct RouteConfig {
    std::uint16_t port = 0;
    std::vector<WindowKey> windows;
    std::string root_page;  // the page "/" serves, with its leading slash ("/index.html")
};

struct Route {
    enum class Kind { PageFile, Invoke, FacilityCall, EventStream, Refused };
    Kind kind = Kind::Refused;
    int status = 0;                // Refused: the HTTP status
    std::string file_path;         // PageFile: the table's key ("/index.html")
    bool head_only = false;        // PageFile: a HEAD request
    std::string window_label;      // bridge routes: the window whose key was shown
    std::string page_id;           // bridge routes
    bool from_local_page = false;  // bridge routes: Origin is our own
};

Route route_request(const http::Request& request, const RouteConfig& config);

}  // namespace shell

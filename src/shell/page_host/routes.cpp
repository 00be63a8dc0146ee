/*
 * Decides each request's route: route_request first demands our own Host, sends paths under the
 * bridge prefix to bridge_route, and maps every other GET or HEAD to a page file. bridge_route
 * checks the key, then the Origin, the page id, and last the method and name, so the first check
 * that fails picks the status.
 */
#include "shell/page_host/routes.h"

#include "shell/page_host/guard.h"

namespace shell {
namespace {

Route refused(int status) {
    Route r;
    r.status = status;
    return r;
}

Route bridge_route(const http::Request& request, const RouteConfig& config) {
    const auto key = request.header(KEY_HEADER);
    const WindowKey* window = nullptr;
    if (key) {
        // Every window is compared with no early exit, so the loop runs the same length whichever
        // key matches.
        for (const WindowKey& w : config.windows) {
            if (keys_equal(*key, w.key_hex))
                window = &w;
        }
    }
    if (window == nullptr)
        return refused(403);

    Route r;
    // A page elsewhere that somehow holds the key still may not use it.
    if (request.header_count("Origin") > 0) {
        // Two Origin headers give no value here and are refused like a foreign one.
        const auto origin = request.header("Origin");
        if (!origin || *origin != loopback_origin(config.port))
            return refused(403);
        r.from_local_page = true;
    }
    const auto page = request.header(PAGE_HEADER);
    if (!page || !is_valid_page_id(*page))
        return refused(400);
    r.window_label = window->label;
    r.page_id = std::string(*page);

    // Example: "/__bridge/invoke" leaves "invoke"; any query was already cut off when path was
    // made.
    const std::string_view name = std::string_view(request.path).substr(BRIDGE_PREFIX.size());
    if (name == "invoke" || name == "call") {
        if (request.method != "POST")
            return refused(405);
        r.kind = name == "invoke" ? Route::Kind::Invoke : Route::Kind::FacilityCall;
        return r;
    }
    if (name == "events") {
        if (request.method != "GET")
            return refused(405);
        r.kind = Route::Kind::EventStream;
        return r;
    }
    return refused(404);
}

}  // namespace

Route route_request(const http::Request& request, const RouteConfig& config) {
    const auto host = request.header("Host");
    if (!host || !host_is_ours(*host, config.port))
        return refused(421);

    if (request.path.starts_with(BRIDGE_PREFIX))
        return bridge_route(request, config);

    if (request.method != "GET" && request.method != "HEAD")
        return refused(405);
    Route r;
    r.kind = Route::Kind::PageFile;
    r.head_only = request.method == "HEAD";
    // Only "/" is mapped; every other path is used as the table key just as sent.
    r.file_path = request.path == "/" ? config.root_page : request.path;
    return r;
}

}  // namespace shell

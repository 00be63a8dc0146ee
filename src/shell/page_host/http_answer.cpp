/*
 * Builds the page host's fixed answers: response_head writes a head that closes the connection,
 * and status_answer caches one whole plain-text answer per status under a lock, with the reason
 * phrase as its body.
 */
#include "shell/page_host/http_answer.h"

#include <map>
#include <mutex>

#include "shell/page_host/http_request.h"

namespace shell {

std::string response_head(int status, std::string_view content_type, std::size_t length) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " ";
    head += http::status_text(status);
    head += "\r\nContent-Type: ";
    head += content_type;
    head += "\r\nContent-Length: " + std::to_string(length);
    head += "\r\nConnection: close\r\n\r\n";
    return head;
}

std::string_view status_answer(int status) {
    static std::mutex lock;  // guards made
    static std::map<int, std::string> made;
    std::lock_guard guard(lock);
    // Example: 404 is made on its first call as a head with Content-Length 9 and the body "Not
    // Found"; later calls return that same stored text.
    auto [at, added] = made.try_emplace(status);
    if (added) {
        const std::string_view reason = http::status_text(status);
        at->second = response_head(status, "text/plain; charset=utf-8", reason.size());
        at->second += reason;
    }
    // A node of the map never moves: the text stays where it is.
    return at->second;
}

}  // namespace shell

/*
 * Keeps each page's event subscriptions and its queue of framed messages, and hands those messages
 * out through Stream objects that wait on one condition variable. Every public method takes the
 * single lock, and session_for expects it already held. open_stream counts a stream and the Stream
 * destructor undoes the count through close_stream; each then reports the window label to the
 * change callback outside the lock. stop wakes all waiters, and every later wait returns nothing.
 */
#include "shell/page_sessions.h"

#include "json/json_writer.h"

namespace shell {

PageSessions::Session& PageSessions::session_for(const std::string& page_id,
                                                 const std::string& label) {
    auto it = sessions_.find(page_id);
    if (it == sessions_.end()) {
        // If every entry has an open stream, nothing is erased and the table grows past
        // MAX_SESSIONS.
        if (sessions_.size() >= MAX_SESSIONS) {
            // Forget the page unused the longest among those without a stream:
            // pages that were reloaded or closed leave such entries behind.
            auto oldest = sessions_.end();
            for (auto s = sessions_.begin(); s != sessions_.end(); ++s) {
                if (s->second.streams == 0 &&
                    (oldest == sessions_.end() || s->second.last_use < oldest->second.last_use)) {
                    oldest = s;
                }
            }
            if (oldest != sessions_.end())
                sessions_.erase(oldest);
        }
        it = sessions_.emplace(page_id, Session{}).first;
        it->second.label = label;
    }
    // Every lookup advances the clock, so a page last touched at tick 3 is evicted before one
    // touched at tick 7.
    it->second.last_use = ++clock_;
    return it->second;
}

void PageSessions::subscribe(const std::string& page_id, const std::string& label,
                             const std::string& event) {
    std::lock_guard guard(lock_);
    session_for(page_id, label).events.insert(event);
}

void PageSessions::unsubscribe(const std::string& page_id, const std::string& event) {
    std::lock_guard guard(lock_);
    auto it = sessions_.find(page_id);
    if (it != sessions_.end())
        it->second.events.erase(event);
}

std::string PageSessions::frame(std::string_view event, std::string_view payload_json) {
    std::string message = "{\"event\":";
    // The event name is quoted, but payload_json is copied verbatim, so it must already be valid
    // JSON.
    tolvane::json::append_quoted(message, event);
    message += ",\"payload\":";
    message += payload_json;
    message += '}';
    // A line break inside the data would end the field early: each line gets
    // its own "data:" field, which the reader joins again.
    std::string out = "data: ";
    for (char c : message) {
        // For example, a message holding "a\nb" becomes "data: a\ndata: b\n\n", and any '\r' is
        // dropped.
        if (c == '\n') {
            out += "\ndata: ";
        } else if (c != '\r') {
            out += c;
        }
    }
    out += "\n\n";
    return out;
}

void PageSessions::emit(std::string_view event, std::string_view payload_json,
                        const std::optional<std::string>& only_label) {
    // The message is framed once, before the lock is taken, and shared by every matching page.
    const std::string framed = frame(event, payload_json);
    std::lock_guard guard(lock_);
    bool any = false;
    for (auto& [id, s] : sessions_) {
        if (only_label && s.label != *only_label)
            continue;
        if (s.events.count(std::string(event)) == 0)
            continue;
        // Each page holds at most 1000 waiting messages, and the oldest one is dropped first.
        if (s.queued.size() >= MAX_QUEUED)
            s.queued.pop_front();
        s.queued.push_back(framed);
        any = true;
    }
    if (any)
        queued_.notify_all();
}

std::unique_ptr<PageSessions::Stream> PageSessions::open_stream(const std::string& page_id,
                                                                const std::string& label) {
    {
        std::lock_guard guard(lock_);
        // This creates the session if it is missing, which may evict an idle page.
        ++session_for(page_id, label).streams;
    }
    if (on_change_)
        on_change_(label);
    // Key is private, so only PageSessions can construct a Stream.
    return std::make_unique<Stream>(Key{}, *this, page_id, label);
}

void PageSessions::close_stream(const std::string& page_id, const std::string& label) {
    {
        std::lock_guard guard(lock_);
        auto it = sessions_.find(page_id);
        if (it != sessions_.end() && it->second.streams > 0)
            --it->second.streams;
    }
    if (on_change_)
        on_change_(label);
}

std::optional<std::string> PageSessions::Stream::next(std::chrono::milliseconds timeout) {
    std::unique_lock guard(owner_.lock_);
    auto ready = [&] {
        if (owner_.stopped_)
            return true;
        auto it = owner_.sessions_.find(page_id_);
        return it != owner_.sessions_.end() && !it->second.queued.empty();
    };
    // wait_for returns false on timeout. Once stop has been called, the call returns nothing even
    // if messages are still queued.
    if (!owner_.queued_.wait_for(guard, timeout, ready) || owner_.stopped_)
        return std::nullopt;
    // The predicate held under the same lock, so the entry exists and its queue is not empty.
    auto& queue = owner_.sessions_.find(page_id_)->second.queued;
    std::string message = std::move(queue.front());
    queue.pop_front();
    return message;
}

bool PageSessions::Stream::stopped() const {
    std::lock_guard guard(owner_.lock_);
    return owner_.stopped_;
}

PageSessions::Stream::~Stream() {
    owner_.close_stream(page_id_, label_);
}

// This sums the stream counts of all pages that carry the label.
std::size_t PageSessions::live_streams(std::string_view label) const {
    std::lock_guard guard(lock_);
    std::size_t n = 0;
    for (const auto& [id, s] : sessions_) {
        if (s.label == label)
            n += static_cast<std::size_t>(s.streams);
    }
    return n;
}

void PageSessions::stop() {
    std::lock_guard guard(lock_);
    // stopped_ is never reset, so the table cannot be restarted.
    stopped_ = true;
    queued_.notify_all();
}

}  // namespace shell

/*
 * Keeps, per page id, the events a page listens to and a queue of framed messages waiting for its
 * event streams, all under one lock. emit frames a message once, shares it among every listening
 * session's queue and trims the per-page and whole-table bounds. It then wakes waiting streams
 * through the condition variable and their ready callbacks. A stream made by open_stream pulls
 * messages with next(), and its destructor unregisters it through close_stream. stop() ends every
 * current and later wait.
 */
#include "shell/page_host/sessions.h"

#include <vector>

#include "json/json_writer.h"
#include "shell/shell_log.h"

namespace shell {

// The caller holds lock_. The label is set only when the entry is made; a later caller's label
// does not change it.
PageSessions::Session& PageSessions::session_for(const std::string& page_id,
                                                 const std::string& label) {
    auto it = sessions_.find(page_id);
    if (it == sessions_.end()) {
        // When every entry has an open stream nothing is forgotten, and the new entry is added all
        // the same.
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
            if (oldest != sessions_.end()) {
                // The forgotten entry's waiting bytes leave the table's total with it.
                queued_bytes_ -= oldest->second.queued_bytes;
                sessions_.erase(oldest);
            }
        }
        it = sessions_.emplace(page_id, Session{}).first;
        it->second.label = label;
    }
    // last_use is a counter tick, not a time: the largest value marks the latest use.
    it->second.last_use = ++clock_;
    return it->second;
}

tolvane::Result<void> PageSessions::check_event_name(std::string_view event) {
    if (event.empty())
        return tolvane::Error{"event name is empty"};
    if (event.size() > MAX_EVENT_NAME_BYTES) {
        return tolvane::Error{"event name is longer than " + std::to_string(MAX_EVENT_NAME_BYTES) +
                              " bytes"};
    }
    return {};
}

tolvane::Result<void> PageSessions::subscribe(const std::string& page_id, const std::string& label,
                                              const std::string& event) {
    if (auto valid = check_event_name(event); !valid)
        return valid;
    std::lock_guard guard(lock_);
    Session& session = session_for(page_id, label);
    // An event already listened to passes even at the cap; the insert then changes nothing.
    if (session.events.size() >= MAX_EVENTS_PER_PAGE && session.events.count(event) == 0) {
        return tolvane::Error{"a page listens to at most " + std::to_string(MAX_EVENTS_PER_PAGE) +
                              " events"};
    }
    session.events.insert(event);
    return {};
}

// The caller holds lock_ and the queue is not empty. The dropping flag, cleared when next()
// empties the queue, lets emit log only the first drop of a run.
void PageSessions::drop_oldest(Session& session) {
    const std::size_t size = session.queued.front()->size();
    session.queued.pop_front();
    session.queued_bytes -= size;
    queued_bytes_ -= size;
    session.dropping = true;
}

void PageSessions::unsubscribe(const std::string& page_id, const std::string& event) {
    std::lock_guard guard(lock_);
    // An unknown page id is ignored; no entry is made for it.
    auto it = sessions_.find(page_id);
    if (it != sessions_.end())
        it->second.events.erase(event);
}

std::string PageSessions::frame(std::string_view event, std::string_view payload_json) {
    std::string message = "{\"event\":";
    tolvane::json::append_quoted(message, event);
    message += ",\"payload\":";
    message += payload_json;
    message += '}';
    // A line break inside the data would end the field early: each line gets
    // its own "data:" field, which the reader joins again.
    std::string out = "data: ";
    // Example: a payload of "[1,\n2]" goes out as a line ending in "[1," and a line "data: 2]}",
    // then the blank line that ends the message; CRs are dropped.
    for (char c : message) {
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
    // One framed copy is shared by every queue, yet each session counts its full size toward its
    // own bytes and the table's.
    const auto framed = std::make_shared<const std::string>(frame(event, payload_json));
    std::vector<std::string> started_dropping;  // labels, logged outside the lock
    {
        std::lock_guard guard(lock_);
        // These are views of the map's keys; no entry is erased while the lock is held here, so
        // they stay valid.
        std::set<std::string_view> reached;  // page ids
        for (auto& [id, s] : sessions_) {
            if (only_label && s.label != *only_label)
                continue;
            if (s.events.count(std::string(event)) == 0)
                continue;
            const bool was_dropping = s.dropping;
            s.queued.push_back(framed);
            s.queued_bytes += framed->size();
            queued_bytes_ += framed->size();
            // The newest message always stays: it is what the page would show.
            while (s.queued.size() > 1 &&
                   (s.queued.size() > MAX_QUEUED || s.queued_bytes > MAX_QUEUED_BYTES)) {
                drop_oldest(s);
            }
            if (s.dropping && !was_dropping)
                started_dropping.push_back(s.label);
            reached.insert(id);
        }
        // Over the whole table's bound, the longest queues give way first.
        while (queued_bytes_ > MAX_QUEUED_BYTES_ALL) {
            Session* longest = nullptr;
            for (auto& [id, s] : sessions_) {
                if (!s.queued.empty() &&
                    (longest == nullptr || s.queued_bytes > longest->queued_bytes))
                    longest = &s;
            }
            if (longest == nullptr)
                break;
            const bool was_dropping = longest->dropping;
            drop_oldest(*longest);
            if (!was_dropping)
                started_dropping.push_back(longest->label);
        }
        if (!reached.empty()) {
            queued_.notify_all();
            // The on_ready_ callbacks run with lock_ held, so they must not call back into this
            // table.
            for (const Stream* stream : open_) {
                if (stream->on_ready_ && reached.count(stream->page_id_) != 0)
                    stream->on_ready_();
            }
        }
    }
    // Logging waits until the lock is released, so a slow log holds up no stream.
    for (const std::string& label : started_dropping) {
        shell_log(LogLevel::Warn,
                  "shell: a page of window `" + label +
                      "` does not take its events; dropped the oldest waiting ones");
    }
}

std::unique_ptr<PageSessions::Stream> PageSessions::open_stream(const std::string& page_id,
                                                                const std::string& label,
                                                                Ready on_ready) {
    auto stream = std::make_unique<Stream>(Key{}, *this, page_id, label, std::move(on_ready));
    {
        std::lock_guard guard(lock_);
        Session& session = session_for(page_id, label);
        ++session.streams;
        stream->opened_ = ++clock_;
        open_.insert(stream.get());
        // The new stream is already in open_, so it counts toward live; streams already superseded
        // do not.
        std::size_t live = 0;
        Stream* oldest = nullptr;
        for (Stream* other : open_) {
            if (other->page_id_ != page_id || other->superseded_)
                continue;
            ++live;
            if (oldest == nullptr || other->opened_ < oldest->opened_)
                oldest = other;
        }
        // The oldest is woken so that its next() returns nothing; it still counts in the session's
        // streams until it is destroyed.
        if (live > MAX_STREAMS_PER_PAGE) {
            oldest->superseded_ = true;
            queued_.notify_all();
            if (oldest->on_ready_)
                oldest->on_ready_();
        }
    }
    if (on_change_)
        on_change_(label);
    return stream;
}

void PageSessions::close_stream(Stream& stream) {
    {
        std::lock_guard guard(lock_);
        open_.erase(&stream);
        auto it = sessions_.find(stream.page_id_);
        // The count does not go below zero; the entry is still there, since session_for forgets
        // only entries with no stream.
        if (it != sessions_.end() && it->second.streams > 0)
            --it->second.streams;
    }
    if (on_change_)
        on_change_(stream.label_);
}

// Several streams of one page share one queue, so each message goes to whichever of them takes it
// first.
std::optional<std::string> PageSessions::Stream::next(std::chrono::milliseconds timeout) {
    std::unique_lock guard(owner_.lock_);
    auto ready = [&] {
        if (owner_.stopped_ || superseded_)
            return true;
        auto it = owner_.sessions_.find(page_id_);
        return it != owner_.sessions_.end() && !it->second.queued.empty();
    };
    // A timeout, a stop and being superseded all give nothing, even when messages are waiting.
    if (!owner_.queued_.wait_for(guard, timeout, ready) || owner_.stopped_ || superseded_)
        return std::nullopt;
    Session& session = owner_.sessions_.find(page_id_)->second;
    std::string message = *session.queued.front();
    session.queued.pop_front();
    session.queued_bytes -= message.size();
    owner_.queued_bytes_ -= message.size();
    // Emptying the queue ends a dropping run, so a later overflow is logged again.
    if (session.queued.empty())
        session.dropping = false;
    return message;
}

bool PageSessions::Stream::stopped() const {
    std::lock_guard guard(owner_.lock_);
    return owner_.stopped_;
}

bool PageSessions::Stream::superseded() const {
    std::lock_guard guard(owner_.lock_);
    return superseded_;
}

PageSessions::Stream::~Stream() {
    owner_.close_stream(*this);
}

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
    // Never cleared: every later next() returns nothing at once.
    stopped_ = true;
    queued_.notify_all();
    for (const Stream* stream : open_) {
        if (stream->on_ready_)
            stream->on_ready_();
    }
}

}  // namespace shell

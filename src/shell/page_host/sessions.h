#pragma once
// The pages that listen for events: which events each page subscribed to, the
// messages waiting for its event stream, and how many streams each window has
// open. Thread-safe (one lock, held only to touch this table). Pure code.
//
// A page with the key may be buggy or not ours, so everything it can make the
// table hold is bounded: the names and number of its events, and the bytes
// waiting for a stream it may never open.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/result.h"

namespace shell {

class PageSessions {
  public:
    // Called (outside the lock, on the stream's thread) whenever a window's
    // number of open event streams changes.
    using StreamChange = std::function<void(const std::string& window_label)>;
    // Called under the table's lock whenever a message is queued for the
    // stream's page or the table stops, so that a stream's thread can sleep
    // until then; it must only signal, never call into the table.
    using Ready = std::function<void()>;

    static constexpr std::size_t MAX_SESSIONS = 64;
    static constexpr std::size_t MAX_QUEUED = 1000;
    static constexpr std::size_t MAX_EVENT_NAME_BYTES = 256;
    static constexpr std::size_t MAX_EVENTS_PER_PAGE = 64;
    // Beyond these, a page's oldest waiting messages are dropped (and logged).
    static constexpr std::size_t MAX_QUEUED_BYTES = 1024 * 1024;
    static constexpr std::size_t MAX_QUEUED_BYTES_ALL = 8 * 1024 * 1024;
    // A page needs one stream; a second covers a reconnect that arrives before
    // the host has seen the first one go. A newer stream ends the page's
    // oldest, so that one page can never hold more.
    static constexpr std::size_t MAX_STREAMS_PER_PAGE = 2;

    explicit PageSessions(StreamChange on_change) : on_change_(std::move(on_change)) {}

    // The refusal of an event name no page may use: empty, or too long.
    static tolvane::Result<void> check_event_name(std::string_view event);

    // Refused (with the page's subscriptions unchanged) for a bad event name
    // or when the page already listens to MAX_EVENTS_PER_PAGE events.
    tolvane::Result<void> subscribe(const std::string& page_id, const std::string& label,
                                    const std::string& event);
    void unsubscribe(const std::string& page_id, const std::string& event);

    // Queues {"event":..,"payload":..} for every page subscribed to the event;
    // with a label, only for pages of that window. payload_json is compact JSON.
    void emit(std::string_view event, std::string_view payload_json,
              const std::optional<std::string>& only_label = std::nullopt);

    // A stream of one page: open it, take messages, close it.
    class Stream;

  private:
    struct Key {
        explicit Key() = default;
    };

  public:
    class Stream {
      public:
        Stream(Key, PageSessions& owner, std::string page_id, std::string label, Ready on_ready)
            : owner_(owner),
              page_id_(std::move(page_id)),
              label_(std::move(label)),
              on_ready_(std::move(on_ready)) {}
        // The next message, or none after the timeout or once ended.
        std::optional<std::string> next(std::chrono::milliseconds timeout);
        // The table stopped: the host is going away.
        bool stopped() const;
        // A newer stream of the same page took this one's place.
        bool superseded() const;
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;

      private:
        friend class PageSessions;
        PageSessions& owner_;
        std::string page_id_;
        std::string label_;
        Ready on_ready_;
        std::uint64_t opened_ = 0;  // the table's clock when opened; guarded by its lock
        bool superseded_ = false;   // guarded by the table's lock
    };
    // The table must outlive the stream. A page's stream beyond
    // MAX_STREAMS_PER_PAGE supersedes the page's oldest one, whose Ready is
    // called. Any thread.
    std::unique_ptr<Stream> open_stream(const std::string& page_id, const std::string& label,
                                        Ready on_ready = nullptr);

    std::size_t live_streams(std::string_view label) const;

    // Ends every stream's wait; later streams end at once.
    void stop();

    // The message an event stream carries for one event, framed as a
    // server-sent event ("data: ...\n\n").
    static std::string frame(std::string_view event, std::string_view payload_json);

  private:
    struct Session {
        std::string label;
        std::set<std::string> events;
        // One frame may wait in many sessions; it is held once.
        std::deque<std::shared_ptr<const std::string>> queued;
        std::size_t queued_bytes = 0;
        bool dropping = false;  // dropped messages since its queue was last empty
        int streams = 0;
        std::uint64_t last_use = 0;
    };
    Session& session_for(const std::string& page_id, const std::string& label);  // lock held
    void drop_oldest(Session& session);                                          // lock held
    void close_stream(Stream& stream);

    StreamChange on_change_;
    mutable std::mutex lock_;  // guards everything below
    std::condition_variable queued_;
    std::map<std::string, Session> sessions_;  // by page id
    std::set<Stream*> open_;                   // every stream, for its Ready call
    std::size_t queued_bytes_ = 0;             // of all sessions, shared frames counted in each
    std::uint64_t clock_ = 0;
    bool stopped_ = false;
};

}  // namespace shell

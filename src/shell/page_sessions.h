#pragma once
// The pages that listen for events: which events each page subscribed to, the
// messages waiting for its event stream, and how many streams each window has
// open. Thread-safe (one lock, held only to touch this table). Pure code.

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

namespace shell {

class PageSessions {
  public:
    // Called (outside the lock, on the stream's thread) whenever a window's
    // number of open event streams changes.
    using StreamChange = std::function<void(const std::string& window_label)>;

    static constexpr std::size_t MAX_SESSIONS = 64;
    static constexpr std::size_t MAX_QUEUED = 1000;

    explicit PageSessions(StreamChange on_change) : on_change_(std::move(on_change)) {}

    void subscribe(const std::string& page_id, const std::string& label, const std::string& event);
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
        Stream(Key, PageSessions& owner, std::string page_id, std::string label)
            : owner_(owner), page_id_(std::move(page_id)), label_(std::move(label)) {}
        // The next message, or none after the timeout or once stopped.
        std::optional<std::string> next(std::chrono::milliseconds timeout);
        bool stopped() const;
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;

      private:
        PageSessions& owner_;
        std::string page_id_;
        std::string label_;
    };
    // The table must outlive the stream.
    std::unique_ptr<Stream> open_stream(const std::string& page_id, const std::string& label);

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
        std::deque<std::string> queued;
        int streams = 0;
        std::uint64_t last_use = 0;
    };
    Session& session_for(const std::string& page_id, const std::string& label);  // lock held
    void close_stream(const std::string& page_id, const std::string& label);

    StreamChange on_change_;
    mutable std::mutex lock_;  // guards everything below
    std::condition_variable queued_;
    std::map<std::string, Session> sessions_;  // by page id
    std::uint64_t clock_ = 0;
    bool stopped_ = false;
};

}  // namespace shell

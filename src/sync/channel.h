#pragma once
// An unbounded first-in first-out channel between threads: any number of items
// queue without blocking the sender; the receiver waits with a timeout. The
// channel closes when its sending end is released, and the receiver still gets
// every item queued before that.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace tolvane {

enum class ReceiveStatus { Item, TimedOut, Closed };

namespace channel_detail {

template <class T>
struct Shared {
    std::mutex mutex;  // guards items and closed
    std::condition_variable ready;
    std::deque<T> items;
    bool closed = false;
};

}  // namespace channel_detail

template <class T>
class ChannelSender {
  public:
    explicit ChannelSender(std::shared_ptr<channel_detail::Shared<T>> shared)
        : shared_(std::move(shared)) {}
    ~ChannelSender() { close(); }
    ChannelSender(const ChannelSender&) = delete;
    ChannelSender& operator=(const ChannelSender&) = delete;
    ChannelSender(ChannelSender&& other) noexcept = default;
    ChannelSender& operator=(ChannelSender&& other) noexcept {
        if (this != &other) {
            close();
            shared_ = std::move(other.shared_);
        }
        return *this;
    }

    void send(T item) {
        if (!shared_)
            return;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->items.push_back(std::move(item));
        }
        shared_->ready.notify_one();
    }

  private:
    void close() {
        if (!shared_)
            return;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->closed = true;
        }
        shared_->ready.notify_all();
        shared_.reset();
    }

    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
class ChannelReceiver {
  public:
    explicit ChannelReceiver(std::shared_ptr<channel_detail::Shared<T>> shared)
        : shared_(std::move(shared)) {}
    ChannelReceiver(ChannelReceiver&&) noexcept = default;
    ChannelReceiver& operator=(ChannelReceiver&&) noexcept = default;
    ChannelReceiver(const ChannelReceiver&) = delete;
    ChannelReceiver& operator=(const ChannelReceiver&) = delete;

    // Waits at most the timeout for the next item. Closed only once the sender is
    // gone and nothing is left to take.
    template <class Rep, class Period>
    ReceiveStatus receive_for(std::chrono::duration<Rep, Period> timeout, T& out) {
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait_for(lock, timeout,
                                [&] { return !shared_->items.empty() || shared_->closed; });
        if (!shared_->items.empty()) {
            out = std::move(shared_->items.front());
            shared_->items.pop_front();
            return ReceiveStatus::Item;
        }
        return shared_->closed ? ReceiveStatus::Closed : ReceiveStatus::TimedOut;
    }

  private:
    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
    auto shared = std::make_shared<channel_detail::Shared<T>>();
    return {ChannelSender<T>(shared), ChannelReceiver<T>(shared)};
}

}  // namespace tolvane

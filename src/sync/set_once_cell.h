#pragma once
// A cell that keeps the first value stored in it for the rest of the process.
// Readers take no lock once the value is there.

#include <atomic>
#include <memory>
#include <mutex>

namespace tolvane {

template <class T>
class SetOnceCell {
  public:
    // Stores the value when the cell is still empty; otherwise the value is
    // dropped (released when the caller's last reference goes). A call made while
    // another is storing waits for it.
    void set(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        if (is_set_.load(std::memory_order_relaxed))
            return;
        value_ = std::move(value);
        is_set_.store(true, std::memory_order_release);
    }

    // The stored value, or null while none is.
    T* get() const { return is_set_.load(std::memory_order_acquire) ? value_.get() : nullptr; }

  private:
    std::mutex mutex_;  // serialises the one store
    std::atomic<bool> is_set_{false};
    std::shared_ptr<T> value_;  // written once, before is_set_, never again
};

}  // namespace tolvane

#include "shell/page_host/body_budget.h"

#include <mutex>
#include <utility>

#include "json/json_value.h"

namespace shell {

std::size_t parsed_cost_estimate(std::string_view json) {
    // Every value after the first follows a comma or opens a container; each
    // may be an object member. A vector that grows by doubling holds up to
    // twice what it uses, and while it grows, its old array beside the new
    // one: three slots a value at the peak. The text counts twice: the body
    // stays until the parse ends, and no decoded string, key or number is
    // longer than its text (the reader reserves each string once).
    std::size_t values = 1;
    bool in_string = false;
    bool escaped = false;
    for (char c : json) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == ',' || c == '[' || c == '{') {
            ++values;
        }
    }
    return least_parsed_cost(json.size()) + values * 3 * sizeof(tolvane::json::Member);
}

// What the leases count against, shared by the budget and every lease.
struct BodyBudget::Pool {
    explicit Pool(std::size_t bytes) : capacity(bytes) {}

    bool take(std::size_t bytes) {
        std::lock_guard guard(lock);
        if (bytes > capacity - used)
            return false;
        used += bytes;
        return true;
    }
    void give_back(std::size_t bytes) {
        std::lock_guard guard(lock);
        used -= bytes;
    }

    const std::size_t capacity;
    std::mutex lock;  // guards used
    std::size_t used = 0;
};

BodyBudget::BodyBudget(std::size_t capacity) : pool_(std::make_shared<Pool>(capacity)) {}

std::size_t BodyBudget::capacity() const {
    return pool_->capacity;
}

std::size_t BodyBudget::in_use() const {
    std::lock_guard guard(pool_->lock);
    return pool_->used;
}

BodyBudget::Lease::Lease(Lease&& other) noexcept
    : pool_(std::move(other.pool_)), held_(std::exchange(other.held_, 0)) {}

BodyBudget::Lease& BodyBudget::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        release();
        pool_ = std::move(other.pool_);
        held_ = std::exchange(other.held_, 0);
    }
    return *this;
}

BodyBudget::Lease::~Lease() {
    release();
}

void BodyBudget::Lease::release() {
    if (pool_ != nullptr && held_ > 0)
        pool_->give_back(held_);
    held_ = 0;
}

bool BodyBudget::Lease::resize(std::size_t bytes) {
    if (pool_ == nullptr)
        return false;
    if (bytes <= held_) {
        pool_->give_back(held_ - bytes);
    } else if (!pool_->take(bytes - held_)) {
        return false;
    }
    held_ = bytes;
    return true;
}

}  // namespace shell

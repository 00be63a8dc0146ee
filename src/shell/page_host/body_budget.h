#pragma once
// How much memory the page host's bridge requests may hold at once: their
// bodies and the JSON trees parsed from them, until the loop thread has run
// the call or dropped it (a page that leaves early does not end its call).
// A parsed tree costs far more than its text (a megabyte of "[0,0,...]" is
// half a million values), so the cost is estimated from the text before the
// parse and taken from the budget first. Small requests, which is all the
// page ever sends, never need the budget. Pure code.

#include <cstddef>
#include <memory>
#include <string_view>

namespace shell {

// What parsing the body may cost at its peak, the body itself included: a
// bound on what the JSON reader allocates for it. Counts the values outside
// strings, so the scan is one cheap pass. Any thread.
std::size_t parsed_cost_estimate(std::string_view json);

// The least that parsed_cost_estimate can say for a body of this length, known
// from its head alone: lets a call be turned away before its body is read.
// Any thread.
constexpr std::size_t least_parsed_cost(std::size_t body_bytes) {
    return 2 * body_bytes;
}

class BodyBudget {
    struct Pool;

  public:
    // Requests up to this cost are never refused for memory.
    static constexpr std::size_t FREE_BYTES = 64 * 1024;

    explicit BodyBudget(std::size_t capacity);

    class Lease {
      public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        // Holds `bytes` in all (more or fewer than now); false, holding what
        // it held, when the budget has no room for the rest. One lease is
        // used by one thread at a time; leases of other threads share the budget.
        bool resize(std::size_t bytes);
        std::size_t held() const { return held_; }

      private:
        friend class BodyBudget;
        explicit Lease(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {}
        void release();
        std::shared_ptr<Pool> pool_;
        std::size_t held_ = 0;
    };

    // An empty lease to grow. It keeps what it counts against alive: a call
    // travels to the loop thread with its lease, and may be dropped there
    // after the page host that took it has gone. Any thread.
    Lease lease() { return Lease(pool_); }

    // Any thread.
    std::size_t capacity() const;
    std::size_t in_use() const;

  private:
    std::shared_ptr<Pool> pool_;
};

}  // namespace shell

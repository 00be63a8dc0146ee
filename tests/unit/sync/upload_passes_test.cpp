/*
 * Tests PassRunner, which runs a pass function on its own thread for each requested list of paths.
 * Requests that arrive during a pass collapse into one more pass with the newest list, empty lists
 * are ignored, passes never overlap, and a throwing pass does not stop later ones. GatedPass holds
 * each pass until the test opens the gate, so "during a pass" is certain rather than a matter of
 * timing.
 */
#include "sync/upload_passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using Paths = std::vector<std::wstring>;
// Bounds every wait, so a runner that never starts or finishes a pass fails the test instead of
// hanging it.
constexpr auto PATIENCE = std::chrono::seconds(30);

// A pass that holds every caller at a gate until the test opens it, and notes
// what each pass was given and how many ran at once.
class GatedPass {
  public:
    void run(const Paths& paths) {
        std::unique_lock lock(mutex_);
        started_.push_back(paths);
        ++running_;
        most_at_once_ = std::max(most_at_once_, running_);
        // Wakes wait_started, so the test knows this pass has begun and is held at the gate.
        changed_.notify_all();
        // Once opened, the gate stays open, so later passes go straight through.
        changed_.wait(lock, [&] { return open_; });
        --running_;
        ++finished_;
        changed_.notify_all();
        // The throw comes after the pass is counted as finished, so wait_finished still sees a
        // failing pass.
        if (!paths.empty() && paths.front() == L"throw")
            throw std::runtime_error("pass failed");
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool wait_started(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, PATIENCE, [&] { return started_.size() >= n; });
    }
    bool wait_finished(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, PATIENCE, [&] { return finished_ >= n; });
    }
    std::vector<Paths> started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int most_at_once() {
        std::lock_guard lock(mutex_);
        return most_at_once_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::vector<Paths> started_;
    int running_ = 0;
    int most_at_once_ = 0;
    std::size_t finished_ = 0;
};

TEST(PassRunner, ABurstOfRequestsGivesOnePassAndOneMoreWithTheNewestList) {
    GatedPass pass;
    // Holding the runner in an optional lets the test destroy it at a chosen point.
    std::optional<PassRunner> runner(std::in_place, [&](const Paths& p) { pass.run(p); });
    runner->request({L"first"});
    ASSERT_TRUE(pass.wait_started(1));
    // All 50 requests arrive while the first pass is held; only the last list may run next.
    for (int i = 0; i < 50; ++i)
        runner->request({L"a", L"burst " + std::to_wstring(i)});
    pass.open();
    ASSERT_TRUE(pass.wait_finished(2));
    // Once idle, the next request starts a pass of its own again.
    runner->request({L"later"});
    ASSERT_TRUE(pass.wait_finished(3));
    runner.reset();  // waits for the thread: nothing else can start after this

    // Exactly three passes ran: the first, the newest of the burst, and the later one.
    EXPECT_EQ(pass.started(), (std::vector<Paths>{{L"first"}, {L"a", L"burst 49"}, {L"later"}}));
    EXPECT_EQ(pass.most_at_once(), 1);
}

TEST(PassRunner, AnEmptyListStartsNothingAndLeavesAWaitingListAlone) {
    GatedPass pass;
    std::optional<PassRunner> runner(std::in_place, [&](const Paths& p) { pass.run(p); });
    // With nothing running, an empty list starts no pass.
    runner->request({});
    runner->request({L"first"});
    ASSERT_TRUE(pass.wait_started(1));
    runner->request({L"waiting"});
    // An empty list does not replace the list already waiting.
    runner->request({});
    pass.open();
    ASSERT_TRUE(pass.wait_finished(2));
    runner.reset();
    EXPECT_EQ(pass.started(), (std::vector<Paths>{{L"first"}, {L"waiting"}}));
}

TEST(PassRunner, APassThatThrowsDoesNotStopTheNext) {
    GatedPass pass;
    PassRunner runner([&](const Paths& p) { pass.run(p); });
    runner.request({L"throw"});
    ASSERT_TRUE(pass.wait_started(1));
    runner.request({L"next"});
    pass.open();
    ASSERT_TRUE(pass.wait_finished(2));
    // The runner is idle again after the failing pass, and a new request still starts a pass.
    runner.request({L"after idle"});
    EXPECT_TRUE(pass.wait_finished(3));
}

}  // namespace
}  // namespace tolvane

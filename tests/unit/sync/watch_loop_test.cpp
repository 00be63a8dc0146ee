/*
 * Tests the pure helpers and the loop behind the SavedVariables watcher. is_debounce_due decides
 * when 1.5 s of quiet has passed, is_saved_variables_path picks out Tolvane.lua files that sit in
 * a SavedVariables folder, and make_channel carries items between threads. watch_loop runs against
 * WatchScript, which replaces its channel, clock, file sizes, upload and log with a script on a
 * fake clock, so each test can give exact millisecond timings. The loop marks watched paths from
 * change events and restarts a path's quiet time on each new event. Due paths are handled when a
 * timeout, an error or another change event arrives: the file is uploaded if it still has a size,
 * and a line is logged if not. When the channel closes, the loop logs "stopped" and drops any
 * paths still waiting.
 */
#include "sync/watch_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Due exactly at 1.5 s; a "now" earlier than the last event counts as zero elapsed, so it is not
// due.
TEST(IsDebounceDue, DueFromExactlyOnePointFiveSeconds) {
    const WatchInstant last{};
    const struct {
        nanoseconds elapsed;
        bool due;
    } cases[] = {
        {nanoseconds(1'500'000'000), true},   {nanoseconds(1'499'999'999), false},
        {nanoseconds(2'000'000'000), true},   {nanoseconds(0), false},
        {nanoseconds(-5'000'000'000), false},  // last later than now counts as no time
    };
    for (const auto& c : cases) {
        // The arguments are (now, last): now is built as last plus the elapsed time of each case.
        EXPECT_EQ(is_debounce_due(last + c.elapsed, last), c.due) << c.elapsed.count();
    }
}

TEST(IsSavedVariablesPath, MatchesTheFileAndItsFolderInAnyAsciiCase) {
    const struct {
        const wchar_t* path;
        bool marked;
    } cases[] = {
        {L"C:\\WoW\\_retail_\\WTF\\Account\\A\\SavedVariables\\Tolvane.lua", true},
        {L"C:\\WoW\\_retail_\\WTF\\Account\\A\\savedvariables\\TOLVANE.LUA", true},
        {L"C:\\WoW\\_retail_\\WTF\\Account\\A\\Realm\\Anna\\SavedVariables\\Tolvane.lua", true},
        {L"C:/WoW/SavedVariables/Tolvane.lua", true},
        {L"C:\\WoW\\SavedVariables\\Tolvane.lua.bak", false},
        {L"C:\\WoW\\SavedVariables.old\\Tolvane.lua", false},
        {L"C:\\WoW\\SavedVariables\\Other.lua", false},
        {L"C:\\WoW\\SavedVariables", false},
        {L"Tolvane.lua", false},
        {L"C:\\Tolvane.lua", false},
        {L"C:\\WoW\\SAVEDVARİABLES\\Tolvane.lua", false},  // only ASCII letters fold
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_saved_variables_path(c.path), c.marked)
            << testing::PrintToString(std::wstring(c.path));
    }
}

// Two watched files that differ only in their account folder; the script gives them the sizes 42
// and 7.
const std::wstring WATCHED_FILE =
    L"C:\\WoW\\_retail_\\WTF\\Account\\A\\SavedVariables\\Tolvane.lua";
const std::wstring OTHER_FILE = L"C:\\WoW\\_retail_\\WTF\\Account\\B\\SavedVariables\\Tolvane.lua";

// A scripted channel on a fake clock: each step lets some time pass, then hands
// over an item or times out. The channel closes when the script ends.
struct WatchScript {
    // One script step: first the fake clock moves forward by "after", then the item is handed
    // over, or a timeout is reported if there is no item.
    struct Step {
        milliseconds after;
        std::optional<WatchItem> item;
    };
    std::deque<Step> steps;
    WatchInstant now{};
    // A path missing from this map reports no size, which the loop treats as a file that is gone.
    std::map<std::wstring, std::uint64_t> sizes{{WATCHED_FILE, 42}, {OTHER_FILE, 7}};
    std::vector<std::string> log;
    // Each upload is recorded with the fake time at which it happened, so tests can check when the
    // quiet time ended.
    std::vector<std::pair<std::wstring, long long>> uploads;  // path, ms since start

    void event(milliseconds after, ChangeKind kind, std::vector<std::wstring> paths) {
        steps.push_back({after, ChangeEvent{kind, std::move(paths)}});
    }
    void error(milliseconds after, std::string text) {
        steps.push_back({after, NotifierError{std::move(text)}});
    }
    // Each timeout moves the clock by 500 ms, the same timeout the receive hook checks the loop
    // asks for.
    void timeouts(int count) {
        for (int i = 0; i < count; ++i)
            steps.push_back({milliseconds(500), std::nullopt});
    }

    long long elapsed_ms() const {
        return std::chrono::duration_cast<milliseconds>(now - WatchInstant{}).count();
    }

    void run() {
        WatchLoopHooks hooks;
        hooks.receive = [this](nanoseconds timeout, WatchItem& item) {
            EXPECT_EQ(timeout, milliseconds(500));
            // An empty script reports the channel closed, which ends watch_loop and lets run()
            // return.
            if (steps.empty())
                return ReceiveStatus::Closed;
            Step step = std::move(steps.front());
            steps.pop_front();
            // The clock moves before the item is returned, so the loop's now() sees the time the
            // item arrived.
            now += step.after;
            if (!step.item)
                return ReceiveStatus::TimedOut;
            item = std::move(*step.item);
            return ReceiveStatus::Item;
        };
        hooks.now = [this] { return now; };
        hooks.file_size = [this](const std::wstring& path) -> std::optional<std::uint64_t> {
            const auto it = sizes.find(path);
            if (it == sizes.end())
                return std::nullopt;
            return it->second;
        };
        hooks.upload = [this](const std::wstring& path) {
            uploads.emplace_back(path, elapsed_ms());
        };
        hooks.log = [this](LogLevel level, std::string_view text) {
            log.push_back((level == LogLevel::Warn ? "WARN " : "INFO ") + std::string(text));
        };
        watch_loop(hooks);
    }
};

// x.lua is in a SavedVariables folder but is not Tolvane.lua, so it is ignored. The third timeout,
// at 1.5 s, uploads the watched file; the two timeouts after it do nothing, because handling
// clears the mark.
TEST(WatchLoop, HandlesAChangedFileOnceAfterItsQuietTime) {
    WatchScript s;
    s.event(milliseconds(0), ChangeKind::Modify, {WATCHED_FILE, L"C:\\WoW\\SavedVariables\\x.lua"});
    s.timeouts(5);
    s.run();
    ASSERT_EQ(s.uploads.size(), 1u);
    EXPECT_EQ(s.uploads[0], std::make_pair(WATCHED_FILE, 1500LL));
    EXPECT_EQ(s.log,
              (std::vector<std::string>{
                  "INFO watch: SavedVariables changed: "
                  "C:\\WoW\\_retail_\\WTF\\Account\\A\\SavedVariables\\Tolvane.lua (42 bytes)",
                  "INFO watch: stopped"}));
}

// The events arrive at 0, 1, 2 and 3 s, and each kind, including Remove and Other, restarts the
// quiet time. The file is handled at 3 + 1.5 = 4.5 s, on the third of the timeouts that start at
// 3.5 s.
TEST(WatchLoop, EveryNewEventRestartsTheQuietTime) {
    WatchScript s;
    s.event(milliseconds(0), ChangeKind::Remove, {WATCHED_FILE});
    s.event(milliseconds(1000), ChangeKind::Create, {WATCHED_FILE});
    s.event(milliseconds(1000), ChangeKind::Modify, {WATCHED_FILE});
    s.event(milliseconds(1000), ChangeKind::Other, {WATCHED_FILE});
    s.timeouts(6);
    s.run();
    ASSERT_EQ(s.uploads.size(), 1u);
    EXPECT_EQ(s.uploads[0].second, 4500);
}

TEST(WatchLoop, AccessEventsNeitherMarkNorTriggerHandling) {
    WatchScript s;
    s.event(milliseconds(0), ChangeKind::Modify, {WATCHED_FILE});
    s.event(milliseconds(2000), ChangeKind::Access, {WATCHED_FILE});
    // This Access event concerns a path that is not waiting, and it does not mark that path
    // either: only one upload happens.
    s.event(milliseconds(100), ChangeKind::Access, {OTHER_FILE});
    s.timeouts(1);
    s.run();
    // Due since 1.5 s, but the access events do not test pending paths: the
    // timeout at 2.6 s does.
    ASSERT_EQ(s.uploads.size(), 1u);
    EXPECT_EQ(s.uploads[0], std::make_pair(WATCHED_FILE, 2600LL));
}

// The file has no size, so when the error item at 1.6 s checks the waiting paths, the file is due
// but gone. The error is logged as WARN, then the removal as INFO, and nothing is uploaded.
TEST(WatchLoop, AFileGoneWhenDueIsLoggedAndNotUploaded) {
    WatchScript s;
    s.sizes.erase(WATCHED_FILE);
    s.event(milliseconds(0), ChangeKind::Remove, {WATCHED_FILE});
    s.error(milliseconds(1600), "lost changes");
    s.run();
    EXPECT_TRUE(s.uploads.empty());
    EXPECT_EQ(s.log, (std::vector<std::string>{
                         "WARN watch: error: lost changes",
                         "INFO watch: SavedVariables removed or renamed: "
                         "C:\\WoW\\_retail_\\WTF\\Account\\A\\SavedVariables\\Tolvane.lua",
                         "INFO watch: stopped"}));

    // A later event marks it again.
    WatchScript again;
    // The Remove at 0 is handled by the third timeout, at 1.5 s, and the mark is cleared. The
    // Create at 2 s marks the file again, and it is handled at 3.5 s, so the removal line appears
    // twice.
    again.sizes.erase(WATCHED_FILE);
    again.event(milliseconds(0), ChangeKind::Remove, {WATCHED_FILE});
    again.timeouts(4);
    again.event(milliseconds(0), ChangeKind::Create, {WATCHED_FILE});
    again.timeouts(4);
    again.run();
    EXPECT_EQ(std::count_if(again.log.begin(), again.log.end(),
                            [](const std::string& line) {
                                return line.find("removed or renamed") != std::string::npos;
                            }),
              2);
}

TEST(WatchLoop, DrainsQueuedItemsOnCloseAndDropsPathsStillWaiting) {
    WatchScript s;
    s.event(milliseconds(0), ChangeKind::Modify, {OTHER_FILE});
    // At 1.6 s the other file has waited longer than 1.5 s, so this event makes the loop handle
    // it; the watched file only starts its own quiet time here.
    s.event(milliseconds(1600), ChangeKind::Modify, {WATCHED_FILE});  // handles OTHER_FILE
    // Not a SavedVariables path, so it is ignored. The script then ends with no more time passing,
    // and the watched file is dropped without being handled.
    s.event(milliseconds(0), ChangeKind::Modify, {L"C:\\elsewhere\\notes.txt"});
    s.run();  // closed with WATCHED_FILE still pending
    ASSERT_EQ(s.uploads.size(), 1u);
    EXPECT_EQ(s.uploads[0].first, OTHER_FILE);
    EXPECT_EQ(s.log.back(), "INFO watch: stopped");
    // Exactly two lines: the "changed" line for the other file and the "stopped" line.
    EXPECT_EQ(s.log.size(), 2u);
}

TEST(WatchLoop, PathsDueTogetherAreEachHandled) {
    WatchScript s;
    // Both paths come from one event, so both fall due at the same check at 1.5 s. Their order is
    // not checked, only that both are handled.
    s.event(milliseconds(0), ChangeKind::Modify, {WATCHED_FILE, OTHER_FILE});
    s.timeouts(3);
    s.run();
    ASSERT_EQ(s.uploads.size(), 2u);
    EXPECT_EQ(s.uploads[0].second, 1500);
    EXPECT_EQ(s.uploads[1].second, 1500);
    EXPECT_NE(s.uploads[0].first, s.uploads[1].first);
}

TEST(Channel, DeliversInOrderTimesOutAndClosesAfterDraining) {
    auto [sender, receiver] = make_channel<int>();
    int item = 0;
    // An empty channel whose sender still exists times out instead of reporting closed.
    EXPECT_EQ(receiver.receive_for(milliseconds(1), item), ReceiveStatus::TimedOut);
    sender.send(1);
    sender.send(2);
    { auto gone = std::move(sender); }
    // The sender was destroyed above, but the items queued before that still come out in order;
    // only after them does the receiver report Closed.
    EXPECT_EQ(receiver.receive_for(milliseconds(1), item), ReceiveStatus::Item);
    EXPECT_EQ(item, 1);
    EXPECT_EQ(receiver.receive_for(milliseconds(1), item), ReceiveStatus::Item);
    EXPECT_EQ(item, 2);
    EXPECT_EQ(receiver.receive_for(milliseconds(1), item), ReceiveStatus::Closed);
}

}  // namespace
}  // namespace tolvane

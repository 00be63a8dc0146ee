/*
 * Tests Notifier, which watches a folder tree and sends ChangeEvents through a channel. Files
 * written in existing and newly created subfolders are reported, a rename reports both names as
 * modify events and no access events, and releasing the notifier closes the channel. wait_for
 * reads the receiver until an event names the wanted path.
 */
#include "sync/notifier.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "scratch_folder.h"

namespace tolvane {
namespace {

using namespace std::chrono_literals;

struct Seen {
    ChangeKind kind;
    std::wstring path;
};

// Collects events until one names the path (or the time is up).
std::vector<Seen> wait_for(ChannelReceiver<WatchItem>& receiver, const std::wstring& path,
                           std::chrono::milliseconds limit = 5000ms) {
    // Every path of every event is kept, not only the target, so callers can inspect what arrived
    // before it.
    std::vector<Seen> seen;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        WatchItem item;
        // Waiting in 100 ms slices lets the overall limit be checked even when nothing arrives;
        // items that are not ChangeEvents are skipped.
        if (receiver.receive_for(100ms, item) != ReceiveStatus::Item)
            continue;
        const auto* event = std::get_if<ChangeEvent>(&item);
        if (event == nullptr)
            continue;
        bool found = false;
        for (const std::wstring& p : event->paths) {
            seen.push_back({event->kind, p});
            found = found || p == path;
        }
        if (found)
            return seen;
    }
    // The failure is recorded without stopping the test, and what was seen is still returned.
    ADD_FAILURE() << "no event for " << testing::PrintToString(path);
    return seen;
}

TEST(Notifier, ReportsChangesInExistingAndNewSubfolders) {
    ScratchFolder root;
    ASSERT_TRUE(create_dir_all(root / L"Acc\\SavedVariables").ok());
    auto [sender, receiver] = make_channel<WatchItem>();
    auto notifier = Notifier::create(std::move(sender));
    ASSERT_TRUE(notifier.ok()) << notifier.error();
    ASSERT_TRUE(notifier.value()->watch(root.path()).ok());

    const std::wstring existing = root / L"Acc\\SavedVariables\\Tolvane.lua";
    ASSERT_TRUE(write_whole_file(existing, "a").ok());
    // Only the arrival matters here; a missing event is reported inside wait_for.
    wait_for(receiver, existing);

    // Written at once, as a game does: whether the notifier meets the file while
    // opening the new folders or sees it written afterwards, it must report it.
    ASSERT_TRUE(create_dir_all(root / L"Acc\\Realm\\Anna\\SavedVariables").ok());
    const std::wstring added = root / L"Acc\\Realm\\Anna\\SavedVariables\\Tolvane.lua";
    ASSERT_TRUE(write_whole_file(added, "b").ok());
    wait_for(receiver, added);

    // A rename: old and new name each as a modify event.
    const std::wstring renamed = root / L"Acc\\SavedVariables\\Tolvane.lua.bak";
    ASSERT_TRUE(::MoveFileW(existing.c_str(), renamed.c_str()));
    std::vector<Seen> seen = wait_for(receiver, renamed);
    bool old_name_modify = false;
    for (const Seen& s : seen) {
        if (s.path == existing)
            old_name_modify = s.kind == ChangeKind::Modify;
        EXPECT_NE(s.kind, ChangeKind::Access);
    }
    EXPECT_TRUE(old_name_modify);
    // The last recorded path belongs to the event that named the new name, and it must also be a
    // modify event.
    EXPECT_EQ(seen.back().kind, ChangeKind::Modify);
}

TEST(Notifier, ReleasingItClosesTheChannel) {
    ScratchFolder root;
    auto [sender, receiver] = make_channel<WatchItem>();
    auto notifier = Notifier::create(std::move(sender));
    ASSERT_TRUE(notifier.ok());
    ASSERT_TRUE(notifier.value()->watch(root.path()).ok());
    // A missing folder cannot be watched, and the failure leaves the existing watch in place.
    EXPECT_FALSE(notifier.value()->watch(root / L"missing").ok());
    notifier.value().reset();
    WatchItem item;
    ReceiveStatus status = ReceiveStatus::Item;
    // Items still queued are drained; any other status ends the loop, so only a closed channel
    // passes the check below.
    while (status == ReceiveStatus::Item)
        status = receiver.receive_for(2s, item);
    EXPECT_EQ(status, ReceiveStatus::Closed);
}

}  // namespace
}  // namespace tolvane

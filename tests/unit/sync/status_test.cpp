/*
 * Tests how upload status is shown. status_text needs both last_at and last_result.
 * publish_upload_status updates the tray tooltip, then the status item, then the page with the
 * state as JSON, and continues when a piece is null or the tray call throws. SetOnceCell keeps the
 * first value it is given.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sync/set_once_cell.h"
#include "sync/status_publish.h"
#include "sync/upload_state.h"

namespace tolvane {
namespace {

TEST(StatusText, NeedsBothTimeAndResult) {
    State state;
    EXPECT_EQ(status_text(state), "Last upload: none yet");
    state.last_at = "Mar 05 09:07";
    EXPECT_EQ(status_text(state), "Last upload: none yet");
    state.last_at.reset();
    state.last_result = "_retail_ ok";
    EXPECT_EQ(status_text(state), "Last upload: none yet");
    state.last_at = "Mar 05 09:07";
    state.last_ok = false;  // plays no part
    EXPECT_EQ(status_text(state), "Last upload Mar 05 09:07: _retail_ ok");
}

// One object stands in for both the sink and the status item, so all calls land in one ordered
// log; each call is logged before the tray call can throw.
struct FakeShell : UploadStatusSink, StatusItem {
    bool has_icon = true;
    bool throw_on_tooltip = false;
    std::vector<std::string> calls;

    bool show_in_tray(std::string_view status_text) override {
        calls.push_back("tray " + std::string(status_text));
        if (throw_on_tooltip)
            throw std::runtime_error("tray gone");
        return has_icon;
    }
    void send_to_page(std::string_view state_json) override {
        calls.push_back("page " + std::string(state_json));
    }
    void set_text(std::string_view text) override { calls.push_back("item " + std::string(text)); }
};

State recorded() {
    State s;
    s.last_at = "Mar 05 09:07";
    s.last_result = "_retail_ ok";
    s.last_ok = true;
    return s;
}

// "sent" is an empty object because recorded() never fills it.
const std::string PAGE_CALL =
    R"(page {"sent":{},"lastAt":"Mar 05 09:07","lastResult":"_retail_ ok","lastOk":true})";

TEST(PublishUploadStatus, UpdatesTooltipItemThenPage) {
    FakeShell shell;
    publish_upload_status(&shell, &shell, recorded());
    EXPECT_EQ(shell.calls,
              (std::vector<std::string>{"tray Last upload Mar 05 09:07: _retail_ ok",
                                        "item Last upload Mar 05 09:07: _retail_ ok", PAGE_CALL}));
}

TEST(PublishUploadStatus, FailuresAndMissingPiecesDoNotStopTheRest) {
    FakeShell shell;
    shell.has_icon = false;
    shell.throw_on_tooltip = true;
    // The tray call throws and the item is null, yet the page is still sent, so the log holds only
    // the tray attempt and the page.
    publish_upload_status(&shell, nullptr, recorded());
    ASSERT_EQ(shell.calls.size(), 2u);
    EXPECT_EQ(shell.calls[1], PAGE_CALL);

    FakeShell untouched;
    // Without a sink nothing is told, not even the status item.
    publish_upload_status(nullptr, &untouched, recorded());  // a headless run
    EXPECT_TRUE(untouched.calls.empty());
}

TEST(SetOnceCell, KeepsTheFirstValue) {
    SetOnceCell<int> cell;
    EXPECT_EQ(cell.get(), nullptr);
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    cell.set(first);
    cell.set(second);
    ASSERT_NE(cell.get(), nullptr);
    EXPECT_EQ(*cell.get(), 1);
    // Only the test's own pointer still holds the second value, so set on a filled cell did not
    // keep it.
    EXPECT_EQ(second.use_count(), 1);  // the later value was not kept
}

}  // namespace
}  // namespace tolvane

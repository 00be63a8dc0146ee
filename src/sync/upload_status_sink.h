#pragma once
// Where a recorded upload result goes besides upload-state.json: the tray and
// the page. The upload side hands over the status text and the state; the tray
// run decides how each is shown (tooltip form, event name). A tray run hands
// implementations over once at start-up; a headless run never does. Every
// method may be called from any thread, and its failure is ignored.

#include <string_view>

namespace tolvane {

class UploadStatusSink {
  public:
    virtual ~UploadStatusSink() = default;
    // The tray icon's tooltip shows the new status text; false when there is no
    // tray icon (yet).
    virtual bool show_in_tray(std::string_view status_text) = 0;
    // The page hears of the new state, given as its compact JSON.
    virtual void send_to_page(std::string_view state_json) = 0;
};

// The tray menu's status line.
class StatusItem {
  public:
    virtual ~StatusItem() = default;
    virtual void set_text(std::string_view text) = 0;
};

}  // namespace tolvane

#pragma once
// What an upload result needs of the desktop shell: the tray tooltip of an icon
// found by its id, the text of the tray's status item, and an event to the page.
// A tray run hands implementations over once at start-up; a headless run never
// does. Every method may be called from any thread, and its failure is ignored.

#include <string_view>

namespace tolvane {

class AppHandle {
  public:
    virtual ~AppHandle() = default;
    // false when no tray icon has that id (yet).
    virtual bool set_tray_tooltip(std::string_view icon_id, std::string_view text) = 0;
    // Emits the event with its compact JSON payload to every listener.
    virtual void emit_event(std::string_view event, std::string_view json_payload) = 0;
};

class StatusItem {
  public:
    virtual ~StatusItem() = default;
    virtual void set_text(std::string_view text) = 0;
};

}  // namespace tolvane

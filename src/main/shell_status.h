#pragma once
// Upload results reach the tray and the page through these: the upload code
// knows only the small status interfaces, the shell knows nothing of uploads.

#include <memory>
#include <string_view>

#include "shell/app.h"
#include "shell/tray.h"
#include "sync/status_seam.h"

namespace tolvane {

// Tooltips and events through the shell. Holds the application weakly, so a
// late upload result after the loop has ended finds nothing and does nothing.
// Any thread.
class ShellStatusHandle final : public AppHandle {
  public:
    explicit ShellStatusHandle(const shell::AppHandle& app) : core_(app.core()) {}

    bool set_tray_tooltip(std::string_view icon_id, std::string_view text) override;
    void emit_event(std::string_view event, std::string_view json_payload) override;

  private:
    std::weak_ptr<shell::AppCore> core_;
};

// The tray menu's status line. Any thread.
class ShellStatusItem final : public StatusItem {
  public:
    explicit ShellStatusItem(shell::MenuItem item) : item_(std::move(item)) {}

    void set_text(std::string_view text) override { item_.set_text(text); }

  private:
    shell::MenuItem item_;
};

}  // namespace tolvane

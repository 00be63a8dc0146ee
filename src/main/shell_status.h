#pragma once
// Upload results reach the tray and the page through these: the upload code
// knows only the small status interfaces, the shell knows nothing of uploads.

#include <memory>
#include <string_view>

#include "shell/app.h"
#include "shell/tray.h"
#include "sync/upload_status_sink.h"

namespace tolvane {

// The tray icon's tooltip (the tray's form of the status text) and the page's
// "upload-status" event, through the shell. Holds the application weakly, so a
// late upload result after the loop has ended finds nothing and does nothing.
// Any thread.
class ShellUploadStatusSink final : public UploadStatusSink {
  public:
    explicit ShellUploadStatusSink(const shell::AppHandle& app) : core_(app.core()) {}

    bool show_in_tray(std::string_view status_text) override;
    void send_to_page(std::string_view state_json) override;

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

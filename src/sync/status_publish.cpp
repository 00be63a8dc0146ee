#include "sync/status_publish.h"

#include <string>

namespace tolvane {

void publish_upload_status(UploadStatusSink* sink, StatusItem* item, const State& snapshot) {
    if (sink == nullptr)
        return;
    const std::string text = status_text(snapshot);
    // The shell's answers do not matter here: a failed tray or page update must
    // not stop the next one.
    try {
        (void)sink->show_in_tray(text);
    } catch (...) {
    }
    if (item != nullptr) {
        try {
            item->set_text(text);
        } catch (...) {
        }
    }
    try {
        sink->send_to_page(upload_state_to_json(snapshot));
    } catch (...) {
    }
}

}  // namespace tolvane

#include "sync/status_publish.h"

#include <string>

#include "common/fixed_values.h"

namespace tolvane {

void publish_upload_status(AppHandle* app, StatusItem* item, const State& snapshot) {
    if (app == nullptr)
        return;
    const std::string text = status_text(snapshot);
    // The shell's answers do not matter here: a failed tray or page update must
    // not stop the next one.
    try {
        (void)app->set_tray_tooltip("main", std::string(PRODUCT_NAME) + "\n" + text);
    } catch (...) {
    }
    if (item != nullptr) {
        try {
            item->set_text(text);
        } catch (...) {
        }
    }
    try {
        app->emit_event("upload-status", upload_state_to_json(snapshot));
    } catch (...) {
    }
}

}  // namespace tolvane

#pragma once
// Passing a newly recorded upload result on to the tray and the page.

#include "sync/status_seam.h"
#include "sync/upload_state.h"

namespace tolvane {

// In this order: the tooltip of the tray icon "main" (skipped when there is no
// such icon yet), the status item's text (skipped without an item), and the
// event "upload-status" with the state as compact JSON. Each failure is ignored
// and the steps after it still run. Does nothing without an application handle.
void publish_upload_status(AppHandle* app, StatusItem* item, const State& snapshot);

}  // namespace tolvane

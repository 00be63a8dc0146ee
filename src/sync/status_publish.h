#pragma once
// Passing a newly recorded upload result on to the tray and the page.

#include "sync/upload_state.h"
#include "sync/upload_status_sink.h"

namespace tolvane {

// In this order: the tray's tooltip (skipped when there is no tray icon yet),
// the status item's text (skipped without an item), and the page (the state as
// compact JSON). Each failure is ignored and the steps after it still run. Does
// nothing without a sink.
void publish_upload_status(UploadStatusSink* sink, StatusItem* item, const State& snapshot);

}  // namespace tolvane

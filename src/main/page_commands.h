#pragma once
// The nine commands the page calls, and the dispatcher the shell hands each
// invocation to.

#include <optional>
#include <string>

#include "common/result.h"
#include "detect/detect_report.h"
#include "main/app_state.h"
#include "shell/app.h"
#include "shell/invocation.h"

namespace tolvane {

// Event-loop thread. Runs a known command (pair_device only starts its task)
// and returns true; returns false for any other name, which the shell refuses
// as not found. Names are compared exactly, case included.
bool invoke_handler(const shell::AppHandle& app, shell::Invocation& invocation);

// The body of set_override_path once its arguments are read: saves the
// trimmed folder (or none for a null or blank text) after checking it,
// detects again and restarts the watcher. On an error nothing is saved and
// the watcher stays.
Result<DetectReport> set_override_path(const std::optional<std::string>& path, AppState& state);

// The text of the refusal when a command asks for the AppState that the shell
// was never given.
std::string state_not_managed_text();

}  // namespace tolvane

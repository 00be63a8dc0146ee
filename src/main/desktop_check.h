#pragma once
// Whether this process can put windows on a desktop at all.

#include "common/result.h"

namespace tolvane {

// Makes and at once destroys a hidden top-level window. Fails where no display
// exists (for example Wine started without an X server), with a description
// for the user; the tray run then stops plainly instead of running without a
// window or tray icon.
Result<void> check_desktop_available();

}  // namespace tolvane

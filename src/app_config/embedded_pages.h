#pragma once
// The page files built into the program from ui/ at build time, each stored
// Brotli-compressed and keyed by its path with a leading slash ("/index.html").

#include "shell/app_context.h"

namespace tolvane {

// The read-only table, with the script digest list beside it. The bytes live in
// static storage, so the returned views stay valid for the whole run.
shell::PageFiles embedded_page_files();

}  // namespace tolvane

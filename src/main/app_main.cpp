#include "main/app_main.h"

#include "common/fixed_values.h"
#include "core/log.h"
#include "main/command_line.h"
#include "main/headless_run.h"
#include "main/tray_run.h"

namespace tolvane {

int app_main() {
    const ArgumentList args = process_arguments();
    log_info(START_LINE);
    const RunChoice choice = choose_run(args);
    if (choice.headless()) {
        run_headless(args, choice);
        return 0;
    }
    return run_tray();
}

}  // namespace tolvane

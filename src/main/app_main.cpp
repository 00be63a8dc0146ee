/*
 * Starts the program: reads the arguments, logs the start line, removes leftover temporary files
 * from the data directory, then runs headless when any headless option is set and otherwise runs
 * the tray loop.
 */
#include "main/app_main.h"

#include "common/fixed_values.h"
#include "core/data_dir.h"
#include "core/leftover_temp_files.h"
#include "core/log.h"
#include "main/command_line.h"
#include "main/headless_run.h"
#include "main/tray_run.h"

namespace tolvane {

int app_main() {
    const ArgumentList args = process_arguments();
    log_info(START_LINE);
    remove_leftover_temp_files(app_data_dir());
    const RunChoice choice = choose_run(args);
    if (choice.headless()) {
        run_headless(args, choice);
        return 0;
    }
    return run_tray();
}

}  // namespace tolvane

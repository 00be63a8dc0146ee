#include "common/patient_move.h"

#include <algorithm>

namespace tolvane {

MoveAttempt move_patiently(const PatientMoveHooks& hooks) {
    MoveAttempt attempt = hooks.move();
    if (attempt.error == 0 || !attempt.refused || hooks.target_is_folder())
        return attempt;
    const PatienceClock::time_point deadline = hooks.now() + REPLACE_PATIENCE;
    for (std::chrono::milliseconds pause{1};; pause = std::min(pause * 2, REPLACE_LONGEST_PAUSE)) {
        const PatienceClock::time_point now = hooks.now();
        if (now >= deadline)
            return attempt;
        // The last pause ends at the deadline, so the last attempt comes as the
        // patience runs out rather than a whole pause after it.
        hooks.pause(std::min(pause, std::chrono::ceil<std::chrono::milliseconds>(deadline - now)));
        attempt = hooks.move();
        if (attempt.error == 0 || !attempt.refused)
            return attempt;
    }
}

}  // namespace tolvane

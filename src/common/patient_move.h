#pragma once
// Moving a file over one that its holders keep from being replaced. A file that
// another handle holds open cannot be replaced: Wine refuses even when the holder
// shares deletion, Windows when it does not. Our own readers (an upload pass
// reading the token while a pairing replaces it), a virus scanner or an indexer
// hold our files for moments only, so the move is tried again, with growing
// pauses, until REPLACE_PATIENCE has passed. The loop reaches the system only
// through PatientMoveHooks, so it runs just as well on a fake clock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace tolvane {

using PatienceClock = std::chrono::steady_clock;

// Measured on the clock from the first refusal: a pause takes what the system
// makes of it (Sleep(1) lasts a timer tick, about 15.6 ms on Windows), not what
// was asked, and the caller may be the event loop.
inline constexpr std::chrono::milliseconds REPLACE_PATIENCE{1000};
inline constexpr std::chrono::milliseconds REPLACE_LONGEST_PAUSE{50};

// One attempt's outcome: the system's error code, 0 once the file has moved, and
// whether the failure is a refusal that may pass when the target's holders let
// go (access denied, sharing violation).
struct MoveAttempt {
    std::uint32_t error = 0;
    bool refused = false;
};

struct PatientMoveHooks {
    std::function<MoveAttempt()> move;
    // Asked once, after the first refusal: a folder refuses for good.
    std::function<bool()> target_is_folder;
    std::function<PatienceClock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> pause;
};

// Tries the move until it succeeds, fails otherwise than by a refusal, is refused
// by a folder, or is still refused when REPLACE_PATIENCE has passed since the
// first refusal; the last attempt's outcome. On the system's hooks it returns
// within about REPLACE_PATIENCE and a timer tick; any thread may call it.
MoveAttempt move_patiently(const PatientMoveHooks& hooks);

// The hooks that move from over to (replacing it, write-through), test whether
// to is a folder, read the steady clock and sleep; they hold copies of the paths.
// Any thread may call them.
PatientMoveHooks system_move_hooks(const std::wstring& from, const std::wstring& to);

}  // namespace tolvane

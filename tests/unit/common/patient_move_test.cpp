#include "common/patient_move.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/unique_handle.h"
#include "test_folder.h"

using namespace tolvane;
using std::chrono::milliseconds;

namespace {

// Windows' timer tick, about 15.6 ms: Sleep(1) lasts that long.
constexpr milliseconds TICK{16};

// A clock that moves only when the hooks pause, each pause lasting what was
// asked rounded up to whole ticks, as Sleep's pauses do on Windows. It records
// the clock at every attempt to move, from the start.
class FakeClock {
  public:
    explicit FakeClock(milliseconds tick) : tick_(tick) {}

    void put_on(PatientMoveHooks& hooks) {
        hooks.move = [this, move = hooks.move] {
            attempts.push_back(elapsed_);
            return move();
        };
        hooks.now = [this] { return PatienceClock::time_point{} + elapsed_; };
        hooks.pause = [this](milliseconds asked) {
            ASSERT_GT(asked.count(), 0);
            elapsed_ += (asked + tick_ - milliseconds{1}) / tick_ * tick_;
        };
    }

    milliseconds elapsed() const { return elapsed_; }
    std::vector<milliseconds> attempts;

  private:
    milliseconds tick_;
    milliseconds elapsed_{0};
};

const MoveAttempt MOVED{};
const MoveAttempt HELD{ERROR_SHARING_VIOLATION, true};
const MoveAttempt DENIED{ERROR_ACCESS_DENIED, true};
const MoveAttempt MISSING{ERROR_PATH_NOT_FOUND, false};

constexpr milliseconds NEVER = milliseconds::max();

// The longest gap between two attempts: the longest pause as the tick makes it.
constexpr milliseconds LONGEST_GAP = (REPLACE_LONGEST_PAUSE + TICK - milliseconds{1}) / TICK * TICK;

}  // namespace

// The patience is counted on the clock from the first refusal: pauses of a
// timer tick each, where 1 ms was asked, still end the waiting after about a
// second, and a refusal that can never pass ends it at once.
TEST(PatientMove, TriesAgainWhileRefusedUntilTheClockSaysEnough) {
    const struct {
        const char* name;
        MoveAttempt before;    // the answer of every attempt before `changes`
        milliseconds changes;  // since the first attempt
        MoveAttempt after;
        bool folder;
        MoveAttempt expected;
        milliseconds last_from, last_to;  // when the last attempt came
        int folder_checks;
    } cases[] = {
        {"moves at once", MOVED, NEVER, MOVED, false, MOVED, {}, {}, 0},
        {"fails otherwise", MISSING, NEVER, MISSING, false, MISSING, {}, {}, 0},
        {"a folder in the target's place", DENIED, NEVER, DENIED, true, DENIED, {}, {}, 1},
        {"a holder that lets go", HELD, milliseconds{300}, MOVED, false, MOVED, milliseconds{300},
         milliseconds{300} + LONGEST_GAP, 1},
        {"a holder that never lets go", HELD, NEVER, HELD, false, HELD, REPLACE_PATIENCE,
         REPLACE_PATIENCE + TICK, 1},
        {"refused, then the source is gone", DENIED, milliseconds{100}, MISSING, false, MISSING,
         milliseconds{100}, milliseconds{100} + LONGEST_GAP, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock(TICK);
        int folder_checks = 0;
        PatientMoveHooks hooks;
        hooks.move = [&] { return clock.elapsed() < c.changes ? c.before : c.after; };
        hooks.target_is_folder = [&] {
            ++folder_checks;
            return c.folder;
        };
        clock.put_on(hooks);
        const MoveAttempt outcome = move_patiently(hooks);
        EXPECT_EQ(outcome.error, c.expected.error);
        EXPECT_EQ(outcome.refused, c.expected.refused);
        ASSERT_FALSE(clock.attempts.empty());
        EXPECT_GE(clock.attempts.back(), c.last_from);
        EXPECT_LE(clock.attempts.back(), c.last_to);
        EXPECT_EQ(folder_checks, c.folder_checks);
        for (size_t i = 1; i < clock.attempts.size(); ++i)
            EXPECT_LE(clock.attempts[i] - clock.attempts[i - 1], LONGEST_GAP) << i;
    }
}

// The system's own refusals: a file held open without delete sharing is
// waited for, a folder is not.
TEST(PatientMove, TellsTheSystemsRefusalsApart) {
    TestFolder dir;
    const std::wstring source = dir / L"new";
    const std::wstring held = dir / L"held";
    const std::wstring folder = dir / L"folder";
    ASSERT_TRUE(write_whole_file(source, "new").ok());
    ASSERT_TRUE(write_whole_file(held, "old").ok());
    ASSERT_TRUE(create_dir_all(folder).ok());
    ASSERT_TRUE(write_whole_file(folder + L"\\inside", "kept").ok());
    const UniqueFile holder(::CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);

    FakeClock on_folder(TICK);
    PatientMoveHooks hooks = system_move_hooks(source, folder);
    on_folder.put_on(hooks);
    const MoveAttempt refused_by_folder = move_patiently(hooks);
    EXPECT_EQ(refused_by_folder.error, ERROR_ACCESS_DENIED);
    EXPECT_EQ(on_folder.attempts.size(), 1u);
    EXPECT_EQ(read_whole_file(folder + L"\\inside").value(), "kept");

    FakeClock on_held(TICK);
    hooks = system_move_hooks(source, held);
    on_held.put_on(hooks);
    const MoveAttempt refused_by_holder = move_patiently(hooks);
    EXPECT_TRUE(refused_by_holder.refused) << refused_by_holder.error;
    EXPECT_GE(on_held.elapsed(), REPLACE_PATIENCE);
    EXPECT_GT(on_held.attempts.size(), 10u);
    EXPECT_EQ(read_whole_file(held).value(), "old");
    EXPECT_EQ(read_whole_file(source).value(), "new");
}

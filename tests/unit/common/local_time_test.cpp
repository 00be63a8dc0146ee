/*
 * Checks the fixed text forms of a LocalTime (log, file and status stamps, and a bare UTC offset)
 * against exact strings. It also checks that converting a FILETIME tick count gives local fields
 * whose offset leads back to the same UTC instant, whatever zone the test machine is in.
 */
#include <gtest/gtest.h>

#include "common/local_time.h"

using namespace tolvane;

TEST(LocalTimeFormat, FixedFormats) {
    LocalTime t{2025, 3, 1, 18, 4, 5, 123, 60};
    EXPECT_EQ(format_log_time(t), "2025-03-01 18:04:05.123 +0100");
    EXPECT_EQ(format_file_time(t), "2025-03-01 18:04:05 +0100");
    EXPECT_EQ(format_status_time(t), "Mar 01 18:04");
    t.utc_offset_minutes = -300;
    t.month = 12;
    EXPECT_EQ(format_file_time(t), "2025-12-01 18:04:05 -0500");
    EXPECT_EQ(format_status_time(t), "Dec 01 18:04");
}

TEST(LocalTimeFormat, Offsets) {
    EXPECT_EQ(format_utc_offset(0), "+0000");
    EXPECT_EQ(format_utc_offset(330), "+0530");
    EXPECT_EQ(format_utc_offset(-570), "-0930");
}

TEST(LocalTimeConversion, KeepsTheInstantAndItsOffsetConsistent) {
    // 2025-01-15 12:00:00 UTC as FILETIME ticks.
    const std::uint64_t ticks = 133814160000000000ull;
    const LocalTime t = local_time_from_filetime(ticks);
    // Subtracting the offset turns local minutes back into UTC minutes; the double modulo keeps a
    // result that crossed midnight inside 0..1439. For example, 13:00 at +0100 gives 780 - 60 =
    // 720, and 00:30 at +0100 gives -30, which wraps to 1410.
    const int minutes_of_day = t.hour * 60 + t.minute - t.utc_offset_minutes;
    EXPECT_EQ(((minutes_of_day % 1440) + 1440) % 1440, 12 * 60);
    EXPECT_EQ(t.second, 0);
}

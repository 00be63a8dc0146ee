#pragma once
// Local wall-clock time with its offset from UTC, as the system converts it, and
// the few fixed formats the program writes.

#include <cstdint>
#include <string>

namespace tolvane {

struct LocalTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int utc_offset_minutes = 0;  // local minus UTC: +60 for UTC+01:00
};

// Pure formatting.
std::string format_log_time(const LocalTime& t);     // "%Y-%m-%d %H:%M:%S%.3f %z"
std::string format_file_time(const LocalTime& t);    // "%Y-%m-%d %H:%M:%S %z"
std::string format_status_time(const LocalTime& t);  // "%b %d %H:%M", English month
std::string format_utc_offset(int minutes);          // "+0100", "-0500", "+0000"

// The current instant in the local zone.
LocalTime local_now();

// A FILETIME-style instant (100 ns ticks since 1601-01-01 UTC) in the local zone
// in force at that instant. An instant the system cannot convert is shown as UTC.
LocalTime local_time_from_filetime(std::uint64_t filetime_ticks);

}  // namespace tolvane

/*
 * Turns a UTC FILETIME tick count into local calendar time with its UTC offset, using the zone's
 * rules for that instant's year, then the current rules, then plain UTC with offset 0. The offset
 * comes from converting the local SYSTEMTIME back to ticks and subtracting the UTC ticks.
 * local_now feeds the precise system clock through the same path.
 */
#include <windows.h>

#include "common/local_time.h"

namespace tolvane {

namespace {

// Combines the high and low 32-bit halves into one count of 100-nanosecond ticks.
std::uint64_t ticks_of(const FILETIME& ft) {
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

LocalTime from_system_time(const SYSTEMTIME& st, int offset_minutes) {
    LocalTime t;
    t.year = st.wYear;
    t.month = st.wMonth;
    t.day = st.wDay;
    t.hour = st.wHour;
    t.minute = st.wMinute;
    t.second = st.wSecond;
    t.millisecond = st.wMilliseconds;
    t.utc_offset_minutes = offset_minutes;
    return t;
}

}  // namespace

LocalTime local_time_from_filetime(std::uint64_t filetime_ticks) {
    FILETIME utc_ft;
    utc_ft.dwLowDateTime = static_cast<DWORD>(filetime_ticks & 0xFFFFFFFFu);
    utc_ft.dwHighDateTime = static_cast<DWORD>(filetime_ticks >> 32);
    SYSTEMTIME utc{};
    if (!::FileTimeToSystemTime(&utc_ft, &utc))
        return LocalTime{};

    // The zone's rules for the year of that instant, not today's offset. (Wine
    // has no SystemTimeToTzSpecificLocalTimeEx; the year's rules do the same.)
    TIME_ZONE_INFORMATION zone{};
    SYSTEMTIME local{};
    bool converted = ::GetTimeZoneInformationForYear(utc.wYear, nullptr, &zone) &&
                     ::SystemTimeToTzSpecificLocalTime(&zone, &utc, &local);
    if (!converted)
        converted = ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    // Both conversions failed, so the UTC fields are returned with offset 0.
    if (!converted)
        return from_system_time(utc, 0);

    FILETIME local_ft;
    if (!::SystemTimeToFileTime(&local, &local_ft))
        return from_system_time(utc, 0);
    // Both instants keep the same sub-minute part, so the difference is whole minutes.
    const auto local_ticks = static_cast<long long>(ticks_of(local_ft));
    // SYSTEMTIME keeps only milliseconds, so the local ticks have lost the sub-millisecond part.
    // Dropping it from the UTC ticks too (10,000 ticks per millisecond) makes the difference
    // exact.
    const auto utc_ticks = static_cast<long long>(ticks_of(utc_ft)) -
                           static_cast<long long>(ticks_of(utc_ft) % 10'000);
    const long long difference = local_ticks - utc_ticks;
    // Rounds to the nearest minute (600,000,000 ticks), half away from zero. For example, a
    // difference of 72,000,000,000 ticks gives 120, which is UTC+2.
    const int offset = static_cast<int>(
        (difference + (difference >= 0 ? 300'000'000 : -300'000'000)) / 600'000'000);
    return from_system_time(local, offset);
}

LocalTime local_now() {
    FILETIME now;
    ::GetSystemTimePreciseAsFileTime(&now);
    return local_time_from_filetime(ticks_of(now));
}

}  // namespace tolvane

/*
 * Formats LocalTime values with snprintf into fixed buffers. The log and file forms share
 * date_time and append the offset from format_utc_offset; the status form uses the English month
 * names.
 */
#include <cstdio>
#include <cstdlib>

#include "common/local_time.h"

namespace tolvane {

namespace {

constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string date_time(const LocalTime& t) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return buffer;
}

}  // namespace

std::string format_utc_offset(int minutes) {
    const char sign = minutes < 0 ? '-' : '+';
    const int magnitude = std::abs(minutes);
    char buffer[8];
    // For -330 minutes the sign is '-' and the magnitude 330 gives "-0530". Hours are taken mod
    // 100 so the text fits the 8-byte buffer.
    std::snprintf(buffer, sizeof buffer, "%c%02d%02d", sign, (magnitude / 60) % 100,
                  magnitude % 60);
    return buffer;
}

std::string format_log_time(const LocalTime& t) {
    char millis[8];
    // Three digits for the millisecond, zero-padded: 7 becomes ".007".
    std::snprintf(millis, sizeof millis, ".%03d", t.millisecond);
    return date_time(t) + millis + " " + format_utc_offset(t.utc_offset_minutes);
}

std::string format_file_time(const LocalTime& t) {
    return date_time(t) + " " + format_utc_offset(t.utc_offset_minutes);
}

std::string format_status_time(const LocalTime& t) {
    // A month outside 1..12 shows as "Jan" instead of indexing past MONTHS.
    const int month = (t.month >= 1 && t.month <= 12) ? t.month : 1;
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%s %02d %02d:%02d", MONTHS[month - 1], t.day, t.hour,
                  t.minute);
    return buffer;
}

}  // namespace tolvane

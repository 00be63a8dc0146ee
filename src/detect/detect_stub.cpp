// Until the detection lands: no source is looked at, so nothing is found.
#include "detect/check_game_folder.h"
#include "detect/detect_json.h"
#include "detect/scan_installs.h"

namespace tolvane {

DetectReport scan_installs(const Config& config) {
    DetectReport report;
    report.override_path = config.override_path;
    report.notes.push_back(
        "No World of Warcraft install found. Set your World of Warcraft folder below.");
    return report;
}

std::string detect_report_to_json(const DetectReport&) {
    return "{}";
}
void detect_report_serialize_pretty(const DetectReport&, std::string& out) {
    out += "{}";
}
Result<void> check_game_folder(std::string_view) {
    return Error{"detection is not built yet"};
}

}  // namespace tolvane

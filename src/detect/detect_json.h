#pragma once
// The two JSON forms of the detection records.

#include <string>

#include "detect/detect_report.h"

namespace tolvane {

// Compact form: the answer of the page commands that carry a report.
std::string detect_report_to_json(const DetectReport& report);

// Pretty form (two blanks per level, no line end after the last brace), appended
// to the caller's buffer: the --detect-json file.
void detect_report_serialize_pretty(const DetectReport& report, std::string& out);

// Each nested record on its own, in either form, appended to the caller's buffer.
void game_install_serialize_compact(const GameInstall& install, std::string& out);
void game_install_serialize_pretty(const GameInstall& install, std::string& out);
void game_flavor_serialize_compact(const GameFlavor& flavor, std::string& out);
void game_flavor_serialize_pretty(const GameFlavor& flavor, std::string& out);
void saved_variables_file_serialize_compact(const SavedVariablesFile& file, std::string& out);
void saved_variables_file_serialize_pretty(const SavedVariablesFile& file, std::string& out);

}  // namespace tolvane

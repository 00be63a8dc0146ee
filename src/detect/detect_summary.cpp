/*
 * Builds the scan's closing log lines as plain data first and only then writes them to the log, so
 * the texts can be produced and checked without touching the log. Lines follow the order of the
 * installs and flavours as given; only the note lines are marked as warnings.
 */
#include "detect/detect_summary.h"

#include "core/log.h"

namespace tolvane {
namespace {

// Items are separated by a comma and a blank, with nothing around the ends: {"a","b"} gives "a,
// b", and an empty list gives the empty text.
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += items[i];
    }
    return out;
}

// A known version wins over the installed flag, so a flavour with a version reads as that version;
// one without a version reads as installed or missing.
std::string addon_state(const GameFlavor& flavor) {
    if (flavor.addon_version)
        return *flavor.addon_version;
    return flavor.addon_installed ? "installed" : "missing";
}

}  // namespace

std::vector<SummaryLine> detect_summary_lines(const std::vector<GameInstall>& installs,
                                              const std::vector<std::string>& notes,
                                              bool override_only) {
    std::vector<SummaryLine> lines;
    // The count line comes first and carries the override marker: two installs with override_only
    // give "detect: 2 install(s) (override only)".
    lines.push_back({false, "detect: " + std::to_string(installs.size()) + " install(s)" +
                                (override_only ? " (override only)" : "")});
    for (const GameInstall& install : installs) {
        lines.push_back(
            {false, "detect: install " + install.root + " via " + joined(install.sources)});
        for (const GameFlavor& flavor : install.flavors) {
            lines.push_back({false, "detect:  " + flavor.folder + " addon=" + addon_state(flavor) +
                                        " accounts=[" + joined(flavor.accounts) + "] accountSV=" +
                                        std::to_string(flavor.saved_variables.size()) +
                                        " characterSV=" +
                                        std::to_string(flavor.character_saved_variables.size())});
            // Only account-level files get a line each; character-level files appear only as the
            // count on the flavour line.
            for (const SavedVariablesFile& file : flavor.saved_variables) {
                lines.push_back({false, "detect:    " + file.path + " (" +
                                            std::to_string(file.size) + " bytes)"});
            }
        }
    }
    for (const std::string& note : notes)
        lines.push_back({true, "detect: " + note});
    return lines;
}

void log_detect_summary(const std::vector<GameInstall>& installs,
                        const std::vector<std::string>& notes, bool override_only) {
    for (const SummaryLine& line : detect_summary_lines(installs, notes, override_only)) {
        if (line.warn) {
            log_warn(line.text);
        } else {
            log_info(line.text);
        }
    }
}

}  // namespace tolvane

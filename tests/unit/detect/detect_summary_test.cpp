// The "detect:" lines that close a scan.
#include <gtest/gtest.h>

#include "detect/detect_summary.h"

namespace tolvane {
namespace {

// Joins each line's level and text into one string, so a single vector comparison checks both.
std::vector<std::string> rendered(const std::vector<SummaryLine>& lines) {
    std::vector<std::string> out;
    for (const SummaryLine& line : lines)
        out.push_back((line.warn ? "WARN " : "INFO ") + line.text);
    return out;
}

// Order: the count line, then for each install its sources line, then one line per flavor,
// followed by one indented line per account file. Notes come last, as warnings. After addon= the
// version text is printed as it is, even when empty. With no version an installed addon shows
// installed and an absent one shows missing. Character files are counted but not listed.
TEST(DetectSummary, InstallsFlavoursFilesThenNotes) {
    GameFlavor retail{
        "_retail_",
        "Retail",
        "C:\\W\\_retail_",
        true,
        "1.2",
        {"A", "B"},
        {{"A", std::nullopt, "C:\\W\\a.lua", 10, "t"}, {"B", std::nullopt, "C:\\W\\b.lua", 0, "t"}},
        {{"A", "Anna - North", "C:\\W\\c.lua", 5, "t"}}};
    GameFlavor classic{"_classic_", "Classic", "C:\\W\\_classic_", true, "", {}, {}, {}};
    GameFlavor era{
        "_classic_era_", "Classic Era", "C:\\W\\_classic_era_", true, std::nullopt, {}, {}, {}};
    GameFlavor forever{
        "_forever_", "WoW: Forever", "C:\\W\\_forever_", false, std::nullopt, {"X"}, {}, {}};
    std::vector<GameInstall> installs = {
        {"C:\\W", {"manual override", "default path"}, {retail, classic, era, forever}},
        {"D:\\W", {"Battle.net (product.db)"}, {}},
    };
    EXPECT_EQ(
        rendered(detect_summary_lines(installs, {"n1", "n2"}, false)),
        (std::vector<std::string>{
            "INFO detect: 2 install(s)",
            "INFO detect: install C:\\W via manual override, default path",
            "INFO detect:  _retail_ addon=1.2 accounts=[A, B] accountSV=2 characterSV=1",
            "INFO detect:    C:\\W\\a.lua (10 bytes)",
            "INFO detect:    C:\\W\\b.lua (0 bytes)",
            "INFO detect:  _classic_ addon= accounts=[] accountSV=0 characterSV=0",
            "INFO detect:  _classic_era_ addon=installed accounts=[] accountSV=0 characterSV=0",
            "INFO detect:  _forever_ addon=missing accounts=[X] accountSV=0 characterSV=0",
            "INFO detect: install D:\\W via Battle.net (product.db)",
            "WARN detect: n1",
            "WARN detect: n2",
        }));
}

// The override-only flag appends a marker to the count line, and an install without flavors yields
// only its sources line. With no installs the count line still shows 0, and the notes still follow
// as warnings.
TEST(DetectSummary, OverrideOnlyAndNothingFound) {
    EXPECT_EQ(rendered(detect_summary_lines({{"C:\\W", {"manual override"}, {}}}, {}, true)),
              (std::vector<std::string>{"INFO detect: 1 install(s) (override only)",
                                        "INFO detect: install C:\\W via manual override"}));
    EXPECT_EQ(rendered(detect_summary_lines({}, {"none"}, false)),
              (std::vector<std::string>{"INFO detect: 0 install(s)", "WARN detect: none"}));
}

}  // namespace
}  // namespace tolvane

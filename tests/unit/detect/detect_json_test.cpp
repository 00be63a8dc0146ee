// Both JSON forms of the report, byte for byte.
#include <gtest/gtest.h>

#include "detect/detect_json.h"

namespace tolvane {
namespace {

// The note a report carries when no install was found; it is compared verbatim in both output
// forms.
constexpr const char* NO_INSTALL =
    "No World of Warcraft install found. Set your World of Warcraft folder below.";

// Fields in order: account, character (null for an account-wide file), path, size and the modified
// stamp text.
SavedVariablesFile account_file() {
    return {
        "ACC1", std::nullopt,
        "C:\\Games\\World of Warcraft\\_retail_\\WTF\\Account\\ACC1\\SavedVariables\\Tolvane.lua",
        0, "2024-07-01 14:00:00 +0200"};
}

// Covers every value form the serializers must handle: an empty addonVersion on retail against an
// unset one on classic, a non-ASCII account name kept as UTF-8, the largest 64-bit size, a flavor
// with only empty lists, an install with no flavors, and an override path with a quote, a tab and
// a control byte that all need escaping.
DetectReport full_report() {
    GameFlavor retail;
    retail.folder = "_retail_";
    retail.label = "Retail";
    retail.path = "C:\\Games\\World of Warcraft\\_retail_";
    retail.addon_installed = true;
    retail.addon_version = "";
    retail.accounts = {"ACC1", "Bj\xC3\xB6rn"};
    retail.saved_variables = {account_file()};
    retail.character_saved_variables = {{"ACC1", "Anna - North", "C:\\x\\Tolvane.lua",
                                         18446744073709551615ull, "2024-01-02 03:04:05 -0500"}};
    GameFlavor classic;
    classic.folder = "_classic_";
    classic.label = "Classic";
    classic.path = "C:\\Games\\World of Warcraft\\_classic_";
    GameInstall install{"C:\\Games\\World of Warcraft",
                        {"manual override", "Battle.net (uninstall registry)"},
                        {retail, classic}};
    GameInstall bare{"D:\\WoW", {"default path"}, {}};
    // The three braces fill installs, overridePath and notes in that order.
    return {{install, bare}, "\"C:/Games/World of Warcraft/\"\t\x01/", {"a \"note\""}};
}

// Seven lines because empty installs stay as [] on one line, the missing override is written as
// null, and the one note opens the notes array onto three lines of its own.
TEST(DetectJson, EmptyReportIsSevenLines) {
    DetectReport report{{}, std::nullopt, {NO_INSTALL}};
    std::string pretty;
    detect_report_serialize_pretty(report, pretty);
    EXPECT_EQ(pretty, std::string("{\n"
                                  "  \"installs\": [],\n"
                                  "  \"overridePath\": null,\n"
                                  "  \"notes\": [\n"
                                  "    \"") +
                          NO_INSTALL +
                          "\"\n"
                          "  ]\n"
                          "}");
    EXPECT_EQ(
        detect_report_to_json(report),
        std::string("{\"installs\":[],\"overridePath\":null,\"notes\":[\"") + NO_INSTALL + "\"]}");
}

// The serializer appends instead of clearing, so the leading x survives in front of the output.
TEST(DetectJson, PrettyAppendsToTheCallersBuffer) {
    std::string out = "x";
    detect_report_serialize_pretty(DetectReport{}, out);
    EXPECT_EQ(out, "x{\n  \"installs\": [],\n  \"overridePath\": null,\n  \"notes\": []\n}");
}

TEST(DetectJson, CompactFormOfAFullReport) {
    EXPECT_EQ(
        detect_report_to_json(full_report()),
        R"j({"installs":[{"root":"C:\\Games\\World of Warcraft","sources":["manual override","Battle.net (uninstall registry)"],"flavors":[)j"
        R"j({"folder":"_retail_","label":"Retail","path":"C:\\Games\\World of Warcraft\\_retail_","addonInstalled":true,"addonVersion":"","accounts":["ACC1","Björn"],)j"
        R"j("savedVariables":[{"account":"ACC1","character":null,"path":"C:\\Games\\World of Warcraft\\_retail_\\WTF\\Account\\ACC1\\SavedVariables\\Tolvane.lua","size":0,"modified":"2024-07-01 14:00:00 +0200"}],)j"
        R"j("characterSavedVariables":[{"account":"ACC1","character":"Anna - North","path":"C:\\x\\Tolvane.lua","size":18446744073709551615,"modified":"2024-01-02 03:04:05 -0500"}]},)j"
        R"j({"folder":"_classic_","label":"Classic","path":"C:\\Games\\World of Warcraft\\_classic_","addonInstalled":false,"addonVersion":null,"accounts":[],"savedVariables":[],"characterSavedVariables":[]}]},)j"
        R"j({"root":"D:\\WoW","sources":["default path"],"flavors":[]}],)j"
        R"j("overridePath":"\"C:/Games/World of Warcraft/\"\t\u0001/","notes":["a \"note\""]})j");
}

// Each level is indented by two spaces and each key is followed by ": ". Empty arrays stay as [],
// and every object inside an array starts on its own line.
TEST(DetectJson, PrettyFormOfAFullReport) {
    std::string pretty;
    detect_report_serialize_pretty(full_report(), pretty);
    EXPECT_EQ(pretty, R"j({
  "installs": [
    {
      "root": "C:\\Games\\World of Warcraft",
      "sources": [
        "manual override",
        "Battle.net (uninstall registry)"
      ],
      "flavors": [
        {
          "folder": "_retail_",
          "label": "Retail",
          "path": "C:\\Games\\World of Warcraft\\_retail_",
          "addonInstalled": true,
          "addonVersion": "",
          "accounts": [
            "ACC1",
            "Björn"
          ],
          "savedVariables": [
            {
              "account": "ACC1",
              "character": null,
              "path": "C:\\Games\\World of Warcraft\\_retail_\\WTF\\Account\\ACC1\\SavedVariables\\Tolvane.lua",
              "size": 0,
              "modified": "2024-07-01 14:00:00 +0200"
            }
          ],
          "characterSavedVariables": [
            {
              "account": "ACC1",
              "character": "Anna - North",
              "path": "C:\\x\\Tolvane.lua",
              "size": 18446744073709551615,
              "modified": "2024-01-02 03:04:05 -0500"
            }
          ]
        },
        {
          "folder": "_classic_",
          "label": "Classic",
          "path": "C:\\Games\\World of Warcraft\\_classic_",
          "addonInstalled": false,
          "addonVersion": null,
          "accounts": [],
          "savedVariables": [],
          "characterSavedVariables": []
        }
      ]
    },
    {
      "root": "D:\\WoW",
      "sources": [
        "default path"
      ],
      "flavors": []
    }
  ],
  "overridePath": "\"C:/Games/World of Warcraft/\"\t\u0001/",
  "notes": [
    "a \"note\""
  ]
})j");
}

// The nested serializers also work on their own: the compact record matches its text inside the
// full report, and the pretty install starts at indentation zero.
TEST(DetectJson, NestedRecordsStandAlone) {
    std::string compact;
    saved_variables_file_serialize_compact(account_file(), compact);
    EXPECT_EQ(
        compact,
        R"j({"account":"ACC1","character":null,"path":"C:\\Games\\World of Warcraft\\_retail_\\WTF\\Account\\ACC1\\SavedVariables\\Tolvane.lua","size":0,"modified":"2024-07-01 14:00:00 +0200"})j");
    std::string pretty;
    game_install_serialize_pretty(GameInstall{"D:\\WoW", {"default path"}, {}}, pretty);
    EXPECT_EQ(pretty,
              "{\n  \"root\": \"D:\\\\WoW\",\n  \"sources\": [\n    \"default path\"\n  ],\n"
              "  \"flavors\": []\n}");
}

}  // namespace
}  // namespace tolvane

// The detection's file-system operations on real folder trees: sub-folder
// listings, SavedVariables probes, the game root, the typed-folder check, the
// addon version and the flavour scan.
#include <gtest/gtest.h>

#include "common/utf.h"
#include "detect/addon_version.h"
#include "detect/check_game_folder.h"
#include "detect/find_game_root.h"
#include "detect/list_subdirs.h"
#include "detect/saved_variables_file.h"
#include "detect/scan_flavors.h"
#include "temp_tree.h"

namespace tolvane {
namespace {

using test::TempTree;

// Collects only the names, in the order the listing gave them, so a test can check the sort order
// and spelling without the paths getting in the way.
std::vector<std::string> names_of(const std::vector<SubdirEntry>& entries) {
    std::vector<std::string> names;
    for (const SubdirEntry& e : entries)
        names.push_back(e.name);
    return names;
}

TEST(ListSubdirs, FoldersOnlySortedByLowerCaseName) {
    TempTree t;
    // The wide literal is split after \x00E9 because a hex escape keeps taking hex digits, and 'a'
    // is one; the UTF-8 expectation below is split for the same reason.
    for (const wchar_t* name : {L"Zulu", L"alpha", L"\x00C9z",
                                L"\x00E9"
                                L"a",
                                L"Mid"})
        t.dir(name);
    // A plain file beside the folders must not appear in the listing.
    t.file(L"file.txt", "x");
    std::vector<SubdirEntry> entries = list_subdirs(t.root());
    // By code point: "alpha" < "mid" < "zulu" < "\u00E9a" < "\u00E9z".
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"alpha", "Mid", "Zulu",
                                                           "\xC3\xA9"
                                                           "a",
                                                           "\xC3\x89z"}));
    ASSERT_FALSE(entries.empty());
    // Each entry also carries the full path, the listed folder joined with the name.
    EXPECT_EQ(entries[0].path, t.path(L"alpha"));
}

// A missing path, a file, an empty folder and an empty string all give an empty list rather than
// an error.
TEST(ListSubdirs, NothingToList) {
    TempTree t;
    t.file(L"f", "x");
    EXPECT_TRUE(list_subdirs(t.path(L"missing")).empty());
    EXPECT_TRUE(list_subdirs(t.path(L"f")).empty());
    EXPECT_TRUE(list_subdirs(t.dir(L"empty")).empty());
    EXPECT_TRUE(list_subdirs(L"").empty());
}

TEST(SavedVariablesFileProbe, RegularFilesOnly) {
    TempTree t;
    std::wstring lua = t.file(L"a\\Tolvane.lua", "hello");
    // The account and the character pass through unchanged; the path comes back as UTF-8, with the
    // size in bytes and a formatted modification time.
    std::optional<SavedVariablesFile> file = saved_variables_file("ACC", "Anna - North", lua);
    ASSERT_TRUE(file);
    // The fraction of a second is dropped; the offset is the one in force then.
    EXPECT_EQ(*file, (SavedVariablesFile{"ACC", "Anna - North", utf16_to_utf8(lua), 5,
                                         "2024-07-01 14:00:00 +0200"}));
    std::wstring empty = t.file(L"b\\Tolvane.lua", "");
    TempTree::set_last_write_time(empty, 133'497'810'000'000'000ull);  // 2024-01-15 08:30 UTC
    // A missing character stays nullopt, and an empty file is still accepted with size 0.
    file = saved_variables_file("ACC", std::nullopt, empty);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size, 0u);
    EXPECT_EQ(file->modified, "2024-01-15 09:30:00 +0100");
    EXPECT_EQ(file->character, std::nullopt);

    // Only a regular file is accepted: a folder with the file's name and a path that does not
    // exist both give nullopt.
    EXPECT_FALSE(saved_variables_file("ACC", std::nullopt, t.dir(L"c\\Tolvane.lua")));
    EXPECT_FALSE(saved_variables_file("ACC", std::nullopt, t.path(L"d\\Tolvane.lua")));
}

// Each case gives the path and the root expected from it. A path that is a flavour folder, or lies
// below one, gives that folder's parent, and the name comparison ignores case. A path that holds a
// flavour folder gives the path itself.
TEST(FindGameRoot, NameTestThenChildTest) {
    TempTree t;
    std::wstring game = t.dir(L"WoW");
    std::wstring sv = t.dir(L"WoW\\_retail_\\WTF\\Account\\ACC\\SavedVariables");
    // The cases below show how far up the search reaches: "e", five levels below _retail_, is
    // found, while "f", six levels below, is not.
    t.dir(L"WoW\\_retail_\\a\\b\\c\\d\\e\\f");
    // Era holds only _classic_era_, so it is found through its child.
    t.dir(L"Era\\_classic_era_");
    t.dir(L"Odd\\_retail_\\_classic_");
    // The name must match exactly; "_retail_x" passes neither test, and so Near, its parent,
    // passes neither as well.
    t.dir(L"Near\\_retail_x");
    t.file(L"file", "x");
    struct Case {
        std::wstring p;
        std::optional<std::wstring> root;
    } cases[] = {
        {game, game},
        {game + L"\\", game + L"\\"},  // the child test gives p as it came
        {t.path(L"WoW\\_retail_"), game},
        {t.path(L"WoW\\_RETAIL_"), game},
        {sv, game},
        {t.path(L"WoW\\_retail_\\a\\b\\c\\d\\e"), game},
        {t.path(L"WoW\\_retail_\\a\\b\\c\\d\\e\\f"), std::nullopt},
        {t.path(L"Era"), t.path(L"Era")},
        {t.path(L"Odd\\_retail_"), t.path(L"Odd")},  // a flavour name wins over its contents
        {t.path(L"Near\\_retail_x"), std::nullopt},
        {t.path(L"Near"), std::nullopt},
        {t.path(L"missing\\_retail_"), std::nullopt},
        {t.path(L"file"), std::nullopt},
        {L"", std::nullopt},
        // A registry text may hold a NUL; the folder before it is not what was named.
        {game + std::wstring(L"\0x", 2), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_game_root(c.p), c.root) << utf16_to_utf8(c.p);
}

// The error texts tell a folder with no flavour folder apart from one whose flavour folders are
// all unused.
TEST(CheckGameFolder, TellsWhatIsMissing) {
    TempTree t;
    t.dir(L"Empty");
    t.dir(L"New\\_retail_");
    t.dir(L"New\\_classic_");
    t.dir(L"Played\\_retail_");
    t.dir(L"Played\\_forever_\\WTF");
    std::string base = utf16_to_utf8(t.root());
    // The forward-slash copy, with quotes, blanks and a trailing solidus added below, shows that
    // the typed text is cleaned first, since the error names base\Empty.
    std::string slashed = base;
    for (char& c : slashed)
        c = c == '\\' ? '/' : c;

    Result<void> missing = check_game_folder(" \"" + slashed + "/Empty/\" ");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "No WoW game folders (_retail_, _classic_, _classic_era_, _anniversary_, _forever_) "
              "found at " +
                  base + "\\Empty");
    // A path inside a flavour folder is resolved to the game root New. Neither flavour there has
    // Interface or WTF, so the second message is given.
    Result<void> fresh = check_game_folder(base + "\\New\\_classic_");
    ASSERT_FALSE(fresh);
    EXPECT_EQ(fresh.error(), "Found game folders at " + base +
                                 "\\New but none has Interface or WTF yet. Start the game once, "
                                 "then try again.");
    // One flavour folder with WTF is enough, even though _retail_ is empty.
    EXPECT_TRUE(check_game_folder(base + "\\Played"));
    EXPECT_TRUE(check_game_folder(base + "\\Played\\_forever_\\WTF"));
}

// The .toc files are read in byte order of their names, and the first one with a Version line
// wins. Here '-' (0x2D) < '.' (0x2E) < '_' (0x5F) orders Tolvane-Classic.toc, then Tolvane.toc,
// then Tolvane_Mainline.toc.
TEST(AddonVersion, FirstDeclaringTocInByteOrder) {
    TempTree t;
    std::wstring addon = t.dir(L"Tolvane");
    EXPECT_EQ(find_addon_version(addon), std::nullopt);
    t.file(L"Tolvane\\Tolvane_Mainline.toc", "## Version: 1.3\n");
    t.file(L"Tolvane\\Tolvane.toc", "## Title: Tolvane\r\n## Version: 1.2\r\n");
    // Tolvane.toc comes before Tolvane_Mainline.toc, and the CR before the LF is not part of the
    // version.
    EXPECT_EQ(find_addon_version(addon), "1.2");
    t.file(L"Tolvane\\Tolvane-Classic.toc", "## Version: 1.1");
    EXPECT_EQ(find_addon_version(addon), "1.1");
    // Before all of them by name, but passed over: no version line, not UTF-8, a folder.
    t.file(L"Tolvane\\A.toc", "## Notes: none\n");
    // The explicit length of 10 keeps the embedded NUL bytes in the file.
    t.file(L"Tolvane\\B.TOC", std::string("#\0#\0 \0V\0\xFF\xFE", 10));
    t.dir(L"Tolvane\\C.toc");
    t.file(L"Tolvane\\Extra.toc.bak", "## Version: 0.1\n");
    EXPECT_EQ(find_addon_version(addon), "1.1");
    t.file(L"Tolvane\\D.toc", "## Version:\n");
    // D.toc sorts before the Tolvane files. Its empty value gives "", not nullopt, so a declared
    // but empty version still ends the search.
    EXPECT_EQ(find_addon_version(addon), "");
    EXPECT_EQ(find_addon_version(t.path(L"missing")), std::nullopt);
}

// collect_toc_files takes any entry with a .toc extension in any case, including the folder z.toc,
// which find_addon_version passes over. The listing order is not fixed, so the result is sorted
// before it is compared.
TEST(AddonVersion, CollectsTocNamesInListingOrder) {
    TempTree t;
    t.file(L"x.toc", "");
    t.file(L"y.TOC", "");
    t.dir(L"z.toc");
    t.file(L"w.txt", "");
    std::optional<FolderListing> listing = FolderListing::open(t.root());
    ASSERT_TRUE(listing);
    std::vector<std::wstring> tocs = collect_toc_files(*listing);
    std::sort(tocs.begin(), tocs.end());
    EXPECT_EQ(tocs,
              (std::vector<std::wstring>{t.path(L"x.toc"), t.path(L"y.TOC"), t.path(L"z.toc")}));
}

TEST(ScanFlavors, FlavoursAddonAccountsAndFiles) {
    TempTree t;
    t.file(L"_retail_\\Interface\\AddOns\\Tolvane\\Tolvane.toc", "## Version: 2.0\n");
    t.file(L"_retail_\\WTF\\Account\\Bob\\SavedVariables\\Tolvane.lua", "bob");
    // A character folder without SavedVariables adds no file.
    t.dir(L"_retail_\\WTF\\Account\\alice\\North\\Zed");
    t.file(L"_retail_\\WTF\\Account\\alice\\North\\Anna\\SavedVariables\\Tolvane.lua", "anna!");
    // A character that happens to be named SavedVariables is still read as a character of realm
    // North.
    t.file(L"_retail_\\WTF\\Account\\alice\\North\\SavedVariables\\SavedVariables\\Tolvane.lua",
           "sv");
    // Under alice, SAVEDVARIABLES matches the account-level folder in any case, so it is not
    // scanned as a realm, and nothing below it is reported.
    t.file(L"_retail_\\WTF\\Account\\alice\\SAVEDVARIABLES\\x\\SavedVariables\\Tolvane.lua", "no");
    // A savedvariables folder directly under Account is not counted as an account.
    t.file(L"_retail_\\WTF\\Account\\savedvariables\\Tolvane.lua", "no");
    // Carl is listed as an account, but it has no Tolvane.lua.
    t.file(L"_retail_\\WTF\\Account\\Carl\\SavedVariables\\Other.lua", "");
    t.dir(L"_classic_\\Interface");                       // never started: Interface only
    t.dir(L"_classic_era_\\Logs");                        // neither WTF nor Interface
    t.dir(L"_anniversary_\\Interface\\AddOns\\Tolvane");  // addon without a version
    t.dir(L"_forever_\\WTF");

    std::vector<GameFlavor> flavors = scan_flavors(t.root());
    std::string r = utf16_to_utf8(t.root());
    auto file = [&](const char* account, std::optional<std::string> who, std::string rel,
                    std::uint64_t size) {
        return SavedVariablesFile{account, who, r + "\\_retail_\\WTF\\Account\\" + rel, size,
                                  "2024-07-01 14:00:00 +0200"};
    };
    // The accounts are ordered by lower-cased name: alice, Bob, Carl. The fourth field is true
    // exactly where Interface\AddOns\Tolvane exists, with or without a version.
    GameFlavor retail{
        "_retail_",
        "Retail",
        r + "\\_retail_",
        true,
        "2.0",
        {"alice", "Bob", "Carl"},
        {file("Bob", std::nullopt, "Bob\\SavedVariables\\Tolvane.lua", 3)},
        {file("alice", "Anna - North", "alice\\North\\Anna\\SavedVariables\\Tolvane.lua", 5),
         file("alice", "SavedVariables - North",
              "alice\\North\\SavedVariables\\SavedVariables\\Tolvane.lua", 2)}};
    GameFlavor classic{"_classic_", "Classic", r + "\\_classic_", false, std::nullopt, {}, {}, {}};
    GameFlavor anniversary{
        "_anniversary_", "Anniversary", r + "\\_anniversary_", true, std::nullopt, {}, {}, {}};
    GameFlavor forever{"_forever_", "WoW: Forever", r + "\\_forever_", false, std::nullopt, {}, {},
                       {}};
    // _classic_era_, which has neither WTF nor Interface, is left out. The flavours follow the
    // fixed order named in the check's error text, not the order of their names.
    ASSERT_EQ(flavors.size(), 4u);
    EXPECT_EQ(flavors[0], retail);
    EXPECT_EQ(flavors[1], classic);
    EXPECT_EQ(flavors[2], anniversary);
    EXPECT_EQ(flavors[3], forever);
}

}  // namespace
}  // namespace tolvane

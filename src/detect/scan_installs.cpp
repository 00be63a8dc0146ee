/*
 * Gathers candidate install folders in a fixed order: the manual override, the uninstall and
 * BLIZZARD_KEYS registry keys, the product.db file, then common folders on drives C to Z. Each
 * candidate carries a source label. merge resolves each candidate with find_game_root and keeps
 * the first one per path_key as a new install, scanned by scan_flavors; later candidates for that
 * root only add their source. The report also carries notes for a rejected override or when
 * nothing was found.
 */
#include "detect/scan_installs.h"

#include <algorithm>
#include <array>

#include "common/env.h"
#include "common/path_join.h"
#include "common/utf.h"
#include "detect/detect_summary.h"
#include "detect/file_system.h"
#include "detect/find_game_root.h"
#include "detect/path_ops.h"
#include "detect/product_db.h"
#include "detect/registry.h"
#include "detect/scan_flavors.h"

namespace tolvane {
namespace {

constexpr std::string_view SOURCE_OVERRIDE = "manual override";
constexpr std::string_view SOURCE_UNINSTALL = "Battle.net (uninstall registry)";
constexpr std::string_view SOURCE_BLIZZARD = "Battle.net (Blizzard registry)";
constexpr std::string_view SOURCE_PRODUCT_DB = "Battle.net (product.db)";
constexpr std::string_view SOURCE_DRIVE = "default path";

constexpr std::string_view NO_INSTALL_NOTE =
    "No World of Warcraft install found. Set your World of Warcraft folder below.";

// Both the WOW6432Node key and the plain key are read, so one install may be listed twice; merge
// joins such duplicates.
constexpr std::array<const wchar_t*, 2> UNINSTALL_KEYS = {
    L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
};
constexpr std::array<const wchar_t*, 2> BLIZZARD_KEYS = {
    L"SOFTWARE\\WOW6432Node\\Blizzard Entertainment",
    L"SOFTWARE\\Blizzard Entertainment",
};

constexpr std::array<const wchar_t*, 7> COMMON_INSTALL_DIRS = {
    L"Program Files (x86)\\World of Warcraft",
    L"Program Files\\World of Warcraft",
    L"World of Warcraft",
    L"Games\\World of Warcraft",
    L"Blizzard\\World of Warcraft",
    L"Battle.net\\World of Warcraft",
    L"Program Files (x86)\\Blizzard\\World of Warcraft",
};

struct Candidate {
    std::wstring path;
    std::string_view source;
};

void add_uninstall_candidates(std::vector<Candidate>& candidates) {
    for (const wchar_t* key : UNINSTALL_KEYS) {
        visit_local_machine_subkeys(
            key, [](std::wstring_view) { return true; },
            [&](std::wstring_view, const RegistryValues& values) {
                std::string display_name = values.read_string(L"DisplayName").value_or("");
                // This is a case-sensitive substring test, and a missing DisplayName becomes empty
                // and is skipped.
                if (display_name.find("World of Warcraft") == std::string::npos)
                    return;
                if (auto location = values.read_string(L"InstallLocation")) {
                    candidates.push_back({normalize_user_path(*location), SOURCE_UNINSTALL});
                }
            });
    }
}

void add_blizzard_candidates(std::vector<Candidate>& candidates) {
    for (const wchar_t* key : BLIZZARD_KEYS) {
        visit_local_machine_subkeys(
            key, [](std::wstring_view name) { return name.starts_with(L"World of Warcraft"); },
            [&](std::wstring_view, const RegistryValues& values) {
                if (auto path = values.read_string(L"InstallPath")) {
                    candidates.push_back({normalize_user_path(*path), SOURCE_BLIZZARD});
                }
            });
    }
}

void add_product_db_candidates(std::vector<Candidate>& candidates) {
    // Without the ProgramData variable the usual default folder is assumed; the file read is
    // <base>\Battle.net\Agent\product.db.
    std::wstring base = get_env(L"ProgramData").value_or(L"C:\\ProgramData");
    std::wstring file =
        join_path(join_path(join_path(base, L"Battle.net"), L"Agent"), L"product.db");
    for (std::wstring& folder : read_product_db_candidates(file, is_folder)) {
        candidates.push_back({std::move(folder), SOURCE_PRODUCT_DB});
    }
}

void add_drive_candidates(const std::vector<std::string>& skip_drives,
                          std::vector<Candidate>& candidates) {
    // 24 drive letters are tried, and A and B are never probed. A letter is skipped when any
    // skip_drives entry names it.
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        bool skipped = false;
        for (const std::string& entry : skip_drives)
            skipped = skipped || names_drive(entry, letter);
        if (skipped)
            continue;
        std::wstring root = {static_cast<wchar_t>(letter), L':', L'\\'};
        // An absent drive gives no folder probes at all.
        if (!is_folder(root))
            continue;
        for (const wchar_t* dir : COMMON_INSTALL_DIRS) {
            std::wstring d = join_path(root, dir);
            if (is_folder(d))
                candidates.push_back({std::move(d), SOURCE_DRIVE});
        }
    }
}

std::vector<GameInstall> merge(const std::vector<Candidate>& candidates) {
    std::vector<GameInstall> installs;
    std::vector<std::string> keys;  // path_key of each install's root, kept beside it
    for (const Candidate& candidate : candidates) {
        // A candidate without a game root is dropped here silently; unlike the override, it adds
        // no note.
        std::optional<std::wstring> root = find_game_root(candidate.path);
        if (!root)
            continue;
        std::string key = path_key(*root);
        bool merged = false;
        // keys[i] pairs with installs[i], so a root seen before only gains the candidate's source,
        // each source once. For example, the same root found through the uninstall key and a drive
        // probe gives one install with sources uninstall, then default path.
        for (std::size_t i = 0; i < installs.size() && !merged; ++i) {
            if (keys[i] != key)
                continue;
            merged = true;
            std::vector<std::string>& sources = installs[i].sources;
            if (std::find(sources.begin(), sources.end(), candidate.source) == sources.end()) {
                sources.emplace_back(candidate.source);
            }
        }
        if (merged)
            continue;
        GameInstall install;
        install.root = utf16_to_utf8(*root);
        install.sources.emplace_back(candidate.source);
        // Flavours are scanned once per distinct root, on its first candidate.
        install.flavors = scan_flavors(*root);
        installs.push_back(std::move(install));
        keys.push_back(std::move(key));
    }
    return installs;
}

}  // namespace

DetectReport scan_installs(const Config& config) {
    std::vector<Candidate> candidates;
    std::vector<std::string> notes;
    if (config.override_path) {
        std::wstring p = normalize_user_path(*config.override_path);
        // A rejected override is only noted. With override_only set it leaves no candidates, so
        // the no-install note follows as well.
        if (find_game_root(p)) {
            candidates.push_back({std::move(p), SOURCE_OVERRIDE});
        } else {
            notes.push_back("Override path has no WoW game folders: " + utf16_to_utf8(p));
        }
    }
    // override_only skips every automatic source, leaving only the override.
    if (!config.override_only) {
        add_uninstall_candidates(candidates);
        add_blizzard_candidates(candidates);
        add_product_db_candidates(candidates);
        add_drive_candidates(config.skip_drives, candidates);
    }
    DetectReport report;
    report.installs = merge(candidates);
    // The no-install note is appended after any override note.
    if (report.installs.empty())
        notes.emplace_back(NO_INSTALL_NOTE);
    log_detect_summary(report.installs, notes, config.override_only);
    report.override_path = config.override_path;
    report.notes = std::move(notes);
    return report;
}

}  // namespace tolvane

#pragma once
// The shell's own page facilities, grouped, and the table of what a page may call.
// Every facility call from a page passes through PermissionTable::allows.

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// One operation of a facility group, as the shell defines it.
struct FacilityOperation {
    std::string_view name;        // "inner_size", "close", ...
    bool is_query = false;        // reads only
    bool in_default_set = false;  // part of the group's default allow set
};

struct FacilityGroup {
    std::string_view name;  // "paths", "events", "windows", "webviews", "app", "images",
                            // "resources", "menus", "tray"
    std::vector<FacilityOperation> operations;
};

// The shell's nine facility groups with every operation it defines. Any thread.
const std::vector<FacilityGroup>& facility_catalogue();

// The operation of that group in the catalogue, or nullptr. Any thread.
const FacilityOperation* find_facility(std::string_view group, std::string_view operation);

struct PermissionEntry;

// One entry per operation in the nine default sets, for windows matching the
// pattern, local pages only, no web view, no remote address. Any thread.
std::vector<PermissionEntry> default_set_entries(std::string_view window_pattern);

struct PermissionEntry {
    std::string group;
    std::string operation;
    std::vector<std::string> windows;      // label patterns ("main"); '*' would be a wildcard
    std::vector<std::string> webviews;     // by their own label; none
    bool local_pages_only = true;          // only the application's own embedded pages
    std::vector<std::string> remote_urls;  // none
    // No scope: the shell's facilities here take none.

    bool operator==(const PermissionEntry&) const = default;
};

class PermissionTable {
  public:
    PermissionTable() = default;
    explicit PermissionTable(std::vector<PermissionEntry> entries) : entries_(std::move(entries)) {}

    // Whether the page in the window with that label, loaded from the
    // application's own pages (or not), may call the group's operation. A
    // pattern matches the label whole; '*' stands for any run of characters.
    // Pure; any thread.
    bool allows(std::string_view group, std::string_view operation, std::string_view window_label,
                bool from_local_page) const;

    const std::vector<PermissionEntry>& entries() const { return entries_; }

  private:
    std::vector<PermissionEntry> entries_;
};

}  // namespace shell

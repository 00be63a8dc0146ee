/*
 * Checks which shell facility operations the page in the window main may call. The first test runs
 * grant_default_permissions on a small hand-made catalogue. The other tests compare the table from
 * build_app_context with a list written out group by group. They check each entry's window scope,
 * that no operation appears twice, that each query flag agrees with the shell's catalogue, and
 * that the catalogue's group sizes match the list's counts.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "app_config/build_app_context.h"
#include "app_config/permission_grant.h"

namespace tolvane {
namespace {

TEST(PermissionGrant, OnlyDefaultSetOperationsForTheOneWindow) {
    // Only operations whose last flag is true come back, in catalogue order; inner_size's true
    // first flag changes nothing, and close and exit are left out.
    const std::vector<shell::FacilityGroup> catalogue = {
        {"events", {{"listen", false, true}, {"emit", false, true}}},
        {"windows", {{"inner_size", true, true}, {"close", false, false}}},
        {"app", {{"exit", false, false}}},
    };
    const shell::PermissionTable table = grant_default_permissions(catalogue, "main");

    std::vector<std::pair<std::string, std::string>> granted;
    // Each entry is scoped to the one named window only: no web views, local pages only and no
    // remote URLs.
    for (const auto& e : table.entries()) {
        granted.emplace_back(e.group, e.operation);
        EXPECT_EQ(e.windows, std::vector<std::string>{"main"});
        EXPECT_TRUE(e.webviews.empty());
        EXPECT_TRUE(e.local_pages_only);
        EXPECT_TRUE(e.remote_urls.empty());
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"events", "listen"}, {"events", "emit"}, {"windows", "inner_size"}};
    EXPECT_EQ(granted, expected);
}

// What the page in the window `main` may call, written out role by role: the
// read-only queries, event subscription and sending, the window's internal
// maximise toggle, the web views' developer-tools toggle, the application's
// identity and its listeners, and the whole of images, resources, menus and tray
// icons. Nothing that shows, hides, closes, moves or restyles a window, nor exit.
struct Granted {
    const char* group;
    // The total number of operations the shell's catalogue holds in this group, granted or not:
    // windows has 79, of which 28 are granted.
    int operations_in_group;
    // Granted operations whose catalogue is_query flag must be true; those listed under changes
    // must have it false.
    std::vector<const char*> queries;
    std::vector<const char*> changes;
};

// A function-local static, built once on first use and shared by the tests below.
const std::vector<Granted>& granted_by_role() {
    static const std::vector<Granted> granted = {
        {"paths",
         9,
         {"resolve_directory", "resolve_sidecar", "resolve", "normalize", "join", "dirname",
          "extname", "basename", "is_absolute"},
         {}},
        {"events", 4, {}, {"listen", "unlisten", "emit", "emit_to"}},
        {"windows",
         79,
         {"get_all_windows",
          "scale_factor",
          "inner_position",
          "outer_position",
          "inner_size",
          "outer_size",
          "is_fullscreen",
          "is_minimized",
          "is_maximized",
          "is_focused",
          "is_decorated",
          "is_resizable",
          "is_maximizable",
          "is_minimizable",
          "is_closable",
          "is_visible",
          "is_enabled",
          "is_always_on_top",
          "title",
          "theme",
          "current_monitor",
          "primary_monitor",
          "available_monitors",
          "monitor_from_point",
          "cursor_position",
          "activity_name",
          "scene_identifier"},
         {"internal_toggle_maximize"}},
        {"webviews",
         18,
         {"get_all_webviews", "webview_position", "webview_size"},
         {"internal_toggle_devtools"}},
        {"app",
         18,
         {"name", "version", "identifier", "shell_version", "bundle_type",
          "supports_multiple_windows"},
         {"register_listener", "remove_listener"}},
        {"images", 5, {"rgba", "size"}, {"new", "from_bytes", "from_path"}},
        {"resources", 1, {}, {"close"}},
        {"menus",
         22,
         {"items", "get", "text", "is_enabled", "is_checked"},
         {"new", "append", "prepend", "insert", "remove", "remove_at", "popup", "create_default",
          "set_as_app_menu", "set_as_window_menu", "set_as_windows_menu", "set_as_help_menu",
          "set_text", "set_enabled", "set_checked", "set_accelerator", "set_icon"}},
        {"tray",
         16,
         {"get_by_id"},
         {"new", "remove_by_id", "remove", "set_icon", "set_icon_as_template",
          "set_icon_with_as_template", "set_native_icon", "set_menu", "set_tooltip", "set_title",
          "set_visible", "set_temp_dir_path", "set_show_menu_on_left_click",
          "set_menu_on_left_click", "show_menu"}},
    };
    return granted;
}

// The program's table against the list above, and the shell's catalogue
// against the group sizes and roles: 97 of 172 operations, 53 queries.
TEST(PermissionGrant, ShellCatalogueGivesTheGrantWrittenOutByRole) {
    // Keyed by group and operation, with the value telling whether the operation must be a query.
    // A name listed twice collapses into one key, and the size assertion below then fails.
    std::map<std::pair<std::string, std::string>, bool> expected;  // -> is_query
    std::map<std::string, int> group_sizes;
    int queries = 0;
    for (const Granted& g : granted_by_role()) {
        group_sizes[g.group] = g.operations_in_group;
        for (const char* op : g.queries)
            expected[{g.group, op}] = true;
        for (const char* op : g.changes)
            expected[{g.group, op}] = false;
        queries += static_cast<int>(g.queries.size());
    }
    // Counting the queries: paths 9, windows 27, webviews 3, app 6, images 2, menus 5 and tray 1
    // make 53. Adding the changes gives 97 granted operations.
    ASSERT_EQ(expected.size(), 97u);
    ASSERT_EQ(queries, 53);

    // Empty page files are enough here; only the permission table is used.
    const shell::PermissionTable table = build_app_context({}).permissions;
    std::map<std::pair<std::string, std::string>, bool> granted;
    for (const auto& e : table.entries()) {
        EXPECT_EQ(e.windows, std::vector<std::string>{"main"}) << e.group << "." << e.operation;
        EXPECT_TRUE(e.webviews.empty());
        EXPECT_TRUE(e.local_pages_only);
        EXPECT_TRUE(e.remote_urls.empty());
        const shell::FacilityOperation* op = shell::find_facility(e.group, e.operation);
        ASSERT_NE(op, nullptr) << e.group << "." << e.operation;
        // emplace returns false for a key already present, which reports an operation granted
        // twice.
        EXPECT_TRUE(granted.emplace(std::pair(e.group, e.operation), op->is_query).second)
            << "twice: " << e.group << "." << e.operation;
    }
    // Same keys and same query flags, so a missing grant, an extra one, or one of the wrong role
    // all fail here.
    EXPECT_EQ(granted, expected);

    std::map<std::string, int> catalogue_sizes;
    for (const auto& group : shell::facility_catalogue())
        catalogue_sizes[std::string(group.name)] = static_cast<int>(group.operations.size());
    // Compares every catalogue group by name and size. A group or operation added to the shell
    // therefore fails this test even when nothing new is granted.
    EXPECT_EQ(catalogue_sizes, group_sizes);
}

TEST(PermissionGrant, TableAllowsGrantedCallsFromTheMainWindowOnly) {
    const shell::PermissionTable table = build_app_context({}).permissions;
    EXPECT_TRUE(table.allows("events", "listen", "main", true));
    EXPECT_TRUE(table.allows("windows", "inner_size", "main", true));
    EXPECT_FALSE(table.allows("windows", "close", "main", true));
    EXPECT_FALSE(table.allows("windows", "set_title", "main", true));
    EXPECT_FALSE(table.allows("app", "exit", "main", true));
    // A granted operation is still refused for any other window, or when the last argument is
    // false.
    EXPECT_FALSE(table.allows("events", "listen", "other", true));
    EXPECT_FALSE(table.allows("events", "listen", "main", false));
}

}  // namespace
}  // namespace tolvane

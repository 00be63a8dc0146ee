/*
 * Builds once a fixed table of the shell's facility groups and their operations, and answers
 * lookups against it. Each operation is marked as a query or a change, and as granted or outside.
 * make_catalogue assembles the groups through group(), which lists granted operations before
 * outside ones. facility_catalogue caches the result in a function-local static, so every caller
 * sees the same vector. find_facility scans that table by group and operation name.
 * default_set_entries turns each operation flagged for the default set into one permission entry
 * for a given window pattern.
 */
#include <initializer_list>

#include "shell/permissions.h"

namespace shell {
namespace {

// Role only feeds the query flag of each built operation: Query gives true and Change gives false.
// Nothing else reads it.
enum Role { Query, Change };

// A compact row for the tables in make_catalogue, which group() widens into a FacilityOperation.
struct Op {
    std::string_view name;
    Role role;
};

// Granted ops get true as their last flag and outside ops get false, and all granted ops come
// before any outside one in the vector. For example, group("resources", {{"close", Change}})
// yields one operation whose query flag is false and whose last flag is true.
FacilityGroup group(std::string_view name, std::initializer_list<Op> granted,
                    std::initializer_list<Op> outside = {}) {
    FacilityGroup g{name, {}};
    for (const Op& op : granted)
        g.operations.push_back({op.name, op.role == Query, true});
    for (const Op& op : outside)
        g.operations.push_back({op.name, op.role == Query, false});
    return g;
}

// The order of these push_back calls fixes the catalogue order. It is also the order in which
// find_facility searches and default_set_entries emits entries.
std::vector<FacilityGroup> make_catalogue() {
    std::vector<FacilityGroup> groups;
    // Every paths operation is a query and all are granted. This group comes first, so its nine
    // operations are the first nine default entries.
    groups.push_back(group("paths", {{"resolve_directory", Query},
                                     {"resolve_sidecar", Query},
                                     {"resolve", Query},
                                     {"normalize", Query},
                                     {"join", Query},
                                     {"dirname", Query},
                                     {"extname", Query},
                                     {"basename", Query},
                                     {"is_absolute", Query}}));
    // Events operations are all changes yet all granted. Any window pattern given the default set
    // can therefore listen, unlisten and emit.
    groups.push_back(
        group("events",
              {{"listen", Change}, {"unlisten", Change}, {"emit", Change}, {"emit_to", Change}}));
    // Windows grants its queries plus internal_toggle_maximize. Every other change,
    // toggle_maximize itself included, sits in the outside list.
    groups.push_back(group("windows",
                           {{"get_all_windows", Query},
                            {"scale_factor", Query},
                            {"inner_position", Query},
                            {"outer_position", Query},
                            {"inner_size", Query},
                            {"outer_size", Query},
                            {"is_fullscreen", Query},
                            {"is_minimized", Query},
                            {"is_maximized", Query},
                            {"is_focused", Query},
                            {"is_decorated", Query},
                            {"is_resizable", Query},
                            {"is_maximizable", Query},
                            {"is_minimizable", Query},
                            {"is_closable", Query},
                            {"is_visible", Query},
                            {"is_enabled", Query},
                            {"is_always_on_top", Query},
                            {"title", Query},
                            {"theme", Query},
                            {"current_monitor", Query},
                            {"primary_monitor", Query},
                            {"available_monitors", Query},
                            {"monitor_from_point", Query},
                            {"cursor_position", Query},
                            {"activity_name", Query},
                            {"scene_identifier", Query},
                            {"internal_toggle_maximize", Change}},
                           {{"create", Change},
                            {"show", Change},
                            {"hide", Change},
                            {"close", Change},
                            {"destroy", Change},
                            {"center", Change},
                            {"set_position", Change},
                            {"set_size", Change},
                            {"set_min_size", Change},
                            {"set_max_size", Change},
                            {"set_size_constraints", Change},
                            {"start_dragging", Change},
                            {"start_resize_dragging", Change},
                            {"set_focus", Change},
                            {"set_focusable", Change},
                            {"request_user_attention", Change},
                            {"set_title", Change},
                            {"set_icon", Change},
                            {"set_decorations", Change},
                            {"set_shadow", Change},
                            {"set_effects", Change},
                            {"set_theme", Change},
                            {"set_background_color", Change},
                            {"set_title_bar_style", Change},
                            {"set_badge_count", Change},
                            {"set_badge_label", Change},
                            {"set_overlay_icon", Change},
                            {"set_progress_bar", Change},
                            {"set_cursor_grab", Change},
                            {"set_cursor_visible", Change},
                            {"set_cursor_icon", Change},
                            {"set_cursor_position", Change},
                            {"set_ignore_cursor_events", Change},
                            {"maximize", Change},
                            {"unmaximize", Change},
                            {"toggle_maximize", Change},
                            {"minimize", Change},
                            {"unminimize", Change},
                            {"set_fullscreen", Change},
                            {"set_simple_fullscreen", Change},
                            {"set_enabled", Change},
                            {"set_resizable", Change},
                            {"set_maximizable", Change},
                            {"set_minimizable", Change},
                            {"set_closable", Change},
                            {"set_always_on_top", Change},
                            {"set_always_on_bottom", Change},
                            {"set_visible_on_all_workspaces", Change},
                            {"set_content_protected", Change},
                            {"set_skip_taskbar", Change},
                            {"set_maximized", Change}}));
    // Webviews follows the same split as windows: its queries and internal_toggle_devtools are
    // granted, and creation and every other change are outside.
    groups.push_back(group("webviews",
                           {{"get_all_webviews", Query},
                            {"webview_position", Query},
                            {"webview_size", Query},
                            {"internal_toggle_devtools", Change}},
                           {{"create_webview", Change},
                            {"create_webview_window", Change},
                            {"webview_close", Change},
                            {"webview_show", Change},
                            {"webview_hide", Change},
                            {"set_webview_position", Change},
                            {"set_webview_size", Change},
                            {"set_webview_auto_resize", Change},
                            {"set_webview_focus", Change},
                            {"set_webview_zoom", Change},
                            {"set_webview_background_color", Change},
                            {"reparent", Change},
                            {"print", Change},
                            {"clear_all_browsing_data", Change}}));
    // This group is not split by role. register_listener and remove_listener are granted changes,
    // while default_window_icon, list_data_stores and list_profiles are queries kept outside.
    groups.push_back(group("app",
                           {{"name", Query},
                            {"version", Query},
                            {"identifier", Query},
                            {"shell_version", Query},
                            {"bundle_type", Query},
                            {"supports_multiple_windows", Query},
                            {"register_listener", Change},
                            {"remove_listener", Change}},
                           {{"show", Change},
                            {"hide", Change},
                            {"default_window_icon", Query},
                            {"exit", Change},
                            {"list_data_stores", Query},
                            {"remove_data_store", Change},
                            {"list_profiles", Query},
                            {"remove_profile", Change},
                            {"set_theme", Change},
                            {"set_dock_visibility", Change}}));
    // All images operations are granted; the constructors are marked as changes, and only rgba and
    // size are queries.
    groups.push_back(group("images", {{"new", Change},
                                      {"from_bytes", Change},
                                      {"from_path", Change},
                                      {"rgba", Query},
                                      {"size", Query}}));
    groups.push_back(group("resources", {{"close", Change}}));
    // All menus operations are granted, queries and changes alike. is_enabled, set_enabled and
    // set_icon reuse names from the windows group, so lookups tell them apart by group.
    groups.push_back(group("menus", {{"new", Change},
                                     {"append", Change},
                                     {"prepend", Change},
                                     {"insert", Change},
                                     {"remove", Change},
                                     {"remove_at", Change},
                                     {"items", Query},
                                     {"get", Query},
                                     {"popup", Change},
                                     {"create_default", Change},
                                     {"set_as_app_menu", Change},
                                     {"set_as_window_menu", Change},
                                     {"set_as_windows_menu", Change},
                                     {"set_as_help_menu", Change},
                                     {"text", Query},
                                     {"set_text", Change},
                                     {"is_enabled", Query},
                                     {"set_enabled", Change},
                                     {"is_checked", Query},
                                     {"set_checked", Change},
                                     {"set_accelerator", Change},
                                     {"set_icon", Change}}));
    // All tray operations are granted, and get_by_id is its only query.
    groups.push_back(group("tray", {{"new", Change},
                                    {"get_by_id", Query},
                                    {"remove_by_id", Change},
                                    {"remove", Change},
                                    {"set_icon", Change},
                                    {"set_icon_as_template", Change},
                                    {"set_icon_with_as_template", Change},
                                    {"set_native_icon", Change},
                                    {"set_menu", Change},
                                    {"set_tooltip", Change},
                                    {"set_title", Change},
                                    {"set_visible", Change},
                                    {"set_temp_dir_path", Change},
                                    {"set_show_menu_on_left_click", Change},
                                    {"set_menu_on_left_click", Change},
                                    {"show_menu", Change}}));
    return groups;
}

}  // namespace

// The static is built on the first call; C++ makes that initialisation thread-safe. The vector
// lives until program exit, so pointers returned by find_facility stay valid.
const std::vector<FacilityGroup>& facility_catalogue() {
    static const std::vector<FacilityGroup> catalogue = make_catalogue();
    return catalogue;
}

// This is a linear scan that returns the first match. It gives nullptr for an unknown group, or
// for an unknown operation in a known group. For example, ("windows", "show") finds the outside
// entry, and ("windows", "shown") gives nullptr.
const FacilityOperation* find_facility(std::string_view group, std::string_view operation) {
    for (const FacilityGroup& g : facility_catalogue()) {
        // Operation names repeat across groups: "show" is in windows and app, and "new" is in
        // images, menus and tray. So the group must match before names are compared.
        if (g.name != group)
            continue;
        for (const FacilityOperation& op : g.operations) {
            if (op.name == operation)
                return &op;
        }
    }
    return nullptr;
}

// Produces one entry per operation whose in_default_set flag is set, across all groups and in
// catalogue order. Operations without the flag are skipped.
std::vector<PermissionEntry> default_set_entries(std::string_view window_pattern) {
    std::vector<PermissionEntry> entries;
    for (const FacilityGroup& g : facility_catalogue()) {
        for (const FacilityOperation& op : g.operations) {
            if (!op.in_default_set)
                continue;
            PermissionEntry e;
            e.group = std::string(g.name);
            e.operation = std::string(op.name);
            // Each entry's windows list holds exactly the given pattern, copied as passed, with no
            // checking of its form.
            e.windows = {std::string(window_pattern)};
            entries.push_back(std::move(e));
        }
    }
    return entries;
}

}  // namespace shell

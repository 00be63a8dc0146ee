/*
 * Assembles the fixed description the desktop shell is built from. app_settings fills in the
 * identity, the single main window and the security switches, and package_info splits the
 * compile-time VERSION into numbers. build_app_context joins both with the embedded pages, the
 * executable's default icon, the default permission table for MAIN_WINDOW_LABEL and one bridge
 * script named after the product. Only the icon read touches the system, and an icon that cannot
 * be loaded just leaves that field empty.
 */
#include "app_config/build_app_context.h"

#include <utility>

#include "app_config/default_window_icon.h"
#include "app_config/permission_grant.h"
#include "app_config/semantic_version.h"
#include "common/fixed_values.h"
#include "shell/page_host/bridge_script.h"

namespace tolvane {

namespace {

// The version text is fixed at compile time, so a malformed one stops the build
// rather than the program.
constexpr SemanticVersion VERSION = parse_semantic_version(APP_VERSION).value();

// Every field is set here, so none of the window's shape depends on WindowConfig's own defaults.
shell::WindowConfig main_window() {
    shell::WindowConfig w;
    // build_app_context grants permissions only to MAIN_WINDOW_LABEL, so this label and that grant
    // must stay the same text.
    w.label = std::string(MAIN_WINDOW_LABEL);
    w.page = "index.html";
    w.title = std::string(PRODUCT_NAME);
    w.width = 960.0;
    w.height = 680.0;
    w.create_at_start = true;
    w.visible = true;
    w.focus = true;
    w.center = false;  // the system places the window
    w.resizable = true;
    w.maximizable = true;
    w.minimizable = true;
    w.closable = true;
    w.decorations = true;
    w.shadow = true;
    w.fullscreen = false;
    w.maximized = false;
    w.transparent = false;
    w.always_on_top = false;
    w.always_on_bottom = false;
    w.visible_on_all_workspaces = false;
    w.skip_taskbar = false;
    w.content_protected = false;
    w.drag_drop_enabled = true;
    w.browser_accelerator_keys = true;
    w.autofill = true;
    w.link_previews = true;
    w.zoom_hotkeys = false;
    w.browser_extensions = false;
    w.incognito = false;
    w.use_https_scheme = false;
    return w;
}

}  // namespace

shell::AppSettings app_settings() {
    shell::AppSettings s;
    s.identity.product_name = std::string(PRODUCT_NAME);
    s.identity.version = std::string(APP_VERSION);
    s.identity.identifier = std::string(APP_IDENTIFIER);
    s.windows.push_back(main_window());

    // The page talks to the shell directly through the bridge global; it loads
    // only our own embedded files, so no policy, headers or file access are set.
    s.security.global_bridge_object = true;
    // reset leaves no policy set at all, which is not the same as an empty one.
    s.security.csp.reset();
    s.security.extra_headers.clear();
    s.security.freeze_prototype = false;
    s.security.isolation = false;
    s.security.asset_protocol = false;
    s.security.asset_scope.clear();

    // These are paths only. The pages the window shows come from the PageFiles handed to
    // build_app_context.
    s.frontend_dist = "../ui";
    s.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                      "icons/icon.ico"};
    return s;
}

shell::PackageInfo package_info() {
    shell::PackageInfo p;
    p.name = std::string(PRODUCT_NAME);
    // VERSION was parsed at compile time, so APP_VERSION "1.4.2" gives major 1, minor 4 and patch
    // 2 here.
    p.major = VERSION.major;
    p.minor = VERSION.minor;
    p.patch = VERSION.patch;
    p.description = "Tolvane desktop companion";
    p.package_name = "tolvane-desktop";
    return p;
}

// The page table is taken by value and moved into the context, so a caller that moves its
// PageFiles in pays for no copy.
shell::AppContext build_app_context(shell::PageFiles pages) {
    shell::AppContext context;
    context.settings = app_settings();
    context.pages = std::move(pages);
    context.default_window_icon = load_default_window_icon();
    context.package = package_info();
    // Each default-set operation of the shell's catalogue is granted to the one window label, so
    // the window from main_window gets them.
    context.permissions = grant_default_permissions(shell::facility_catalogue(), MAIN_WINDOW_LABEL);
    context.bridge_scripts = {shell::bridge_script(PRODUCT_NAME)};
    return context;
}

}  // namespace tolvane

/*
 * Pins every value build_app_context produces: the identity and package fields, the single main
 * window and its flags, the page security settings, bundle paths and bridge script, and the page
 * files passed in. Values are compared literally, so changing a default in the app configuration
 * means changing its expectation here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app_config/build_app_context.h"

namespace tolvane {
namespace {

TEST(AppContext, IdentityAndPackage) {
    // Empty page files are enough, since none of the checked identity or package values depend on
    // them.
    const shell::AppContext ctx = build_app_context({});
    EXPECT_EQ(ctx.settings.identity.product_name, "Tolvane");
    EXPECT_EQ(ctx.settings.identity.version, "0.1.0");
    EXPECT_EQ(ctx.settings.identity.identifier, "app.tolvane.desktop");

    const shell::PackageInfo& p = ctx.package;
    EXPECT_EQ(p.name, "Tolvane");
    EXPECT_EQ(p.major, 0);
    EXPECT_EQ(p.minor, 1);
    EXPECT_EQ(p.patch, 0);
    EXPECT_EQ(p.pre_release, "");
    EXPECT_EQ(p.build, "");
    EXPECT_TRUE(p.authors.empty());
    EXPECT_EQ(p.description, "Tolvane desktop companion");
    EXPECT_EQ(p.package_name, "tolvane-desktop");
}

TEST(AppContext, OneMainWindow) {
    const shell::AppContext ctx = build_app_context({});
    ASSERT_EQ(ctx.settings.windows.size(), 1u);
    const shell::WindowConfig& w = ctx.settings.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.page, "index.html");
    EXPECT_EQ(w.title, "Tolvane");
    EXPECT_EQ(w.width, 960.0);
    EXPECT_EQ(w.height, 680.0);

    // Flags go through a table of name and values, so a failure names the flag that differs.
    struct Flag {
        const char* name;
        bool actual;
        bool expected;
    };
    const Flag flags[] = {
        {"create_at_start", w.create_at_start, true},
        {"visible", w.visible, true},
        {"focus", w.focus, true},
        {"center", w.center, false},
        {"resizable", w.resizable, true},
        {"maximizable", w.maximizable, true},
        {"minimizable", w.minimizable, true},
        {"closable", w.closable, true},
        {"decorations", w.decorations, true},
        {"shadow", w.shadow, true},
        {"fullscreen", w.fullscreen, false},
        {"maximized", w.maximized, false},
        {"transparent", w.transparent, false},
        {"always_on_top", w.always_on_top, false},
        {"always_on_bottom", w.always_on_bottom, false},
        {"visible_on_all_workspaces", w.visible_on_all_workspaces, false},
        {"skip_taskbar", w.skip_taskbar, false},
        {"content_protected", w.content_protected, false},
        {"drag_drop_enabled", w.drag_drop_enabled, true},
        {"browser_accelerator_keys", w.browser_accelerator_keys, true},
        {"autofill", w.autofill, true},
        {"link_previews", w.link_previews, true},
        {"zoom_hotkeys", w.zoom_hotkeys, false},
        {"browser_extensions", w.browser_extensions, false},
        {"incognito", w.incognito, false},
        {"use_https_scheme", w.use_https_scheme, false},
    };
    for (const Flag& f : flags)
        EXPECT_EQ(f.actual, f.expected) << f.name;
}

TEST(AppContext, PageSettingsAndPackaging) {
    const shell::AppContext ctx = build_app_context({});
    // The page gets a global bridge object, but no content security policy, extra headers, frozen
    // prototype, isolation or asset protocol.
    const shell::SecuritySettings& s = ctx.settings.security;
    EXPECT_TRUE(s.global_bridge_object);
    EXPECT_FALSE(s.csp.has_value());
    EXPECT_TRUE(s.extra_headers.empty());
    EXPECT_FALSE(s.freeze_prototype);
    EXPECT_FALSE(s.isolation);
    EXPECT_FALSE(s.asset_protocol);
    EXPECT_TRUE(s.asset_scope.empty());

    EXPECT_EQ(ctx.settings.frontend_dist, "../ui");
    EXPECT_EQ(ctx.settings.bundle_icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                        "icons/128x128@2x.png", "icons/icon.ico"}));

    // The bridge, naming the product in its "not running" line.
    ASSERT_EQ(ctx.bridge_scripts.size(), 1u);
    // The bridge script is searched for two pieces rather than compared whole, so the rest of its
    // text can change without breaking this test.
    EXPECT_NE(ctx.bridge_scripts[0].find("window.__BRIDGE__"), std::string::npos);
    EXPECT_NE(ctx.bridge_scripts[0].find("PRODUCT = \"Tolvane\";"), std::string::npos);
}

TEST(AppContext, KeepsThePageFilesItWasGiven) {
    static const std::uint8_t bytes[] = {1, 2, 3};
    shell::PageFiles pages;
    pages.files.push_back({"/index.html", bytes});
    pages.script_digests = {"'sha256-x'"};

    const shell::AppContext ctx = build_app_context(pages);
    ASSERT_EQ(ctx.pages.files.size(), 1u);
    EXPECT_EQ(ctx.pages.files[0].path, "/index.html");
    // Comparing the data pointer with the array shows the context refers to the given bytes rather
    // than holding a copy.
    EXPECT_EQ(ctx.pages.files[0].brotli.data(), bytes);
    EXPECT_EQ(ctx.pages.files[0].brotli.size(), 3u);
    // The script digests handed in must come back unchanged.
    EXPECT_EQ(ctx.pages.script_digests, pages.script_digests);
}

}  // namespace
}  // namespace tolvane

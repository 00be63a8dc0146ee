#pragma once
// The fixed description an application hands to the shell: identity, windows,
// page settings, the embedded page files, the default window icon, package
// information, the page's permissions and the bridge scripts. The shell knows
// nothing of any particular application.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/permissions.h"

namespace shell {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

struct WindowConfig {
    std::string label;  // "main"
    std::string page;   // page file to show, without leading slash: "index.html"
    std::string title;
    double width = 800.0;  // inner size in logical pixels
    double height = 600.0;
    bool create_at_start = true;
    bool visible = true;
    bool focus = true;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool shadow = true;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    bool content_protected = false;
    bool drag_drop_enabled = true;
    bool browser_accelerator_keys = true;
    bool autofill = true;
    bool link_previews = true;
    bool zoom_hotkeys = false;
    bool browser_extensions = false;
    bool incognito = false;
    bool use_https_scheme = false;
};

struct Identity {
    std::string product_name;  // also the window title and the package name shown
    std::string version;       // "0.1.0"
    std::string identifier;    // reverse-domain application identifier
};

struct SecuritySettings {
    bool global_bridge_object = true;                  // the bridge object as a page global
    std::optional<std::string> csp;                    // none: no content-security policy
    std::map<std::string, std::string> extra_headers;  // none
    bool freeze_prototype = false;
    bool isolation = false;
    bool asset_protocol = false;           // page access to local files
    std::vector<std::string> asset_scope;  // allowed paths; empty
};

struct AppSettings {
    Identity identity;
    std::vector<WindowConfig> windows;
    SecuritySettings security;
    std::string frontend_dist;              // where the page files came from at build time
    std::vector<std::string> bundle_icons;  // packaging icons
};

// One embedded page file: its path with a leading slash and its Brotli bytes.
struct PageFile {
    std::string_view path;  // "/index.html"
    std::span<const std::uint8_t> brotli;
};

struct PageFiles {
    std::vector<PageFile> files;
    // Script digests for a content-security policy ("'sha256-...'"); kept, unused
    // while no policy is configured.
    std::vector<std::string> script_digests;

    const PageFile* find(std::string_view path) const {
        for (const auto& f : files) {
            if (f.path == path)
                return &f;
        }
        return nullptr;
    }
};

struct PackageInfo {
    std::string name;
    int major = 0;
    int minor = 0;
    int patch = 0;
    std::string pre_release;
    std::string build;
    std::vector<std::string> authors;
    std::string description;
    std::string package_name;
};

struct AppContext {
    AppSettings settings;
    PageFiles pages;
    std::optional<RgbaImage> default_window_icon;
    PackageInfo package;
    PermissionTable permissions;
    std::vector<std::string> bridge_scripts;  // injected before the page's own scripts
};

}  // namespace shell

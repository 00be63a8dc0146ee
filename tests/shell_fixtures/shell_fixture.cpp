// A program that uses the shell alone. Its stderr lines tell the tests what
// happened: "address: ...", "menu: {id}", "close: prevented".
//
// Started with a page address as its first argument it is the "browser"
// instead: it appends the address to the file named by SHELL_FIXTURE_RECORD
// and ends, so that the tests learn the address without any browser.

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <span>
#include <string>
#include <thread>

#include "common/env.h"
#include "common/file_io.h"
#include "common/utf.h"
#include "fixture_pages.inc"
#include "json/json_writer.h"
#include "shell/app.h"
#include "shell/page_host/bridge_script.h"
#include "shell/shell_log.h"

namespace {

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

int record_address(const std::wstring& address) {
    const auto file = tolvane::get_env(L"SHELL_FIXTURE_RECORD");
    if (!file || file->empty())
        return 2;
    auto old = tolvane::read_whole_file(*file);
    std::string text = old ? old.value() : std::string();
    text += tolvane::utf16_to_utf8(address) + "\n";
    return tolvane::write_whole_file(*file, text) ? 0 : 3;
}

// SHELL_FIXTURE_PRODUCT names the product instead of "Fixture", so that a test
// can see the name reach the page as it is, whatever it holds.
std::string product_name() {
    const auto name = tolvane::get_env(L"SHELL_FIXTURE_PRODUCT");
    return name && !name->empty() ? tolvane::utf16_to_utf8(*name) : "Fixture";
}

shell::AppContext fixture_context() {
    shell::AppContext context;
    context.settings.identity = {product_name(), "1.2.3", "test.shell.fixture"};
    shell::WindowConfig window;
    window.label = "main";
    window.page = "index.html";
    window.title = "Fixture";
    window.width = 640;
    window.height = 480;
    context.settings.windows.push_back(window);
    static const struct {
        const char* path;
        std::span<const std::uint8_t> bytes;
    } files[] = {FIXTURE_PAGE_FILES};
    for (const auto& f : files)
        context.pages.files.push_back({f.path, f.bytes});
    context.permissions = shell::PermissionTable(shell::default_set_entries("main"));
    context.bridge_scripts.push_back(shell::bridge_script(context.settings.identity.product_name));
    return context;
}

bool handle_command(const shell::AppHandle& app, shell::Invocation& inv) {
    if (inv.command == "echo") {
        auto text = shell::required_string(inv, "text");
        if (!text) {
            inv.resolver.reject(text.error());
        } else {
            inv.resolver.resolve_string(text.value());
        }
        return true;
    }
    if (inv.command == "repeat") {
        // An answer as large as a test needs: larger than any socket takes
        // at once, which no body the host accepts could ask for.
        auto text = shell::required_string(inv, "text");
        const auto* times = inv.args.find("times");
        const auto count = times ? times->as_u64() : std::nullopt;
        if (!text || !count) {
            inv.resolver.reject("repeat needs text and times");
            return true;
        }
        std::string answer;
        answer.reserve(text.value().size() * *count);
        for (std::uint64_t i = 0; i < *count; ++i)
            answer += text.value();
        inv.resolver.resolve_string(answer);
        return true;
    }
    if (inv.command == "fail") {
        inv.resolver.reject("it failed \"on purpose\"");
        return true;
    }
    if (inv.command == "exit_with") {
        const auto* code = inv.args.find("code");
        const auto value = code ? code->as_u64() : std::nullopt;
        inv.resolver.resolve_null();
        // From another thread, as the application's own workers would.
        std::thread([app, value] { app.exit(static_cast<int>(value.value_or(0))); }).detach();
        return true;
    }
    if (inv.command == "from_thread") {
        // Tooltip, menu text and an event, all requested off the loop thread.
        auto text = shell::required_string(inv, "text");
        if (!text) {
            inv.resolver.reject(text.error());
            return true;
        }
        std::thread([app, value = text.value(), resolver = inv.resolver] {
            if (auto tray = app.tray_by_id("main"))
                tray->set_tooltip(value);
            app.emit("changed", tolvane::json::quote(value));
            resolver.resolve_null();
        }).detach();
        return true;
    }
    if (inv.command == "show_main") {
        auto window = app.get_window("main");
        if (window)
            (void)window->show();
        inv.resolver.resolve_json(window ? "true" : "false");
        return true;
    }
    if (inv.command == "blocking") {
        app.tasks().spawn_blocking<std::string>(
            [] { return std::string("slow result"); },
            [resolver = inv.resolver](tolvane::Result<std::string> r) {
                if (r) {
                    resolver.resolve_string(r.value());
                } else {
                    resolver.reject(r.error());
                }
            });
        return true;
    }
    return false;
}

tolvane::Result<void> setup(const shell::AppHandle& app) {
    if (auto address = app.page_address("main"))
        say("address: " + *address);
    auto first = shell::MenuItem::create(app, "first", "First item", true);
    auto status = shell::MenuItem::create(app, "status", "Status line", false);
    if (!first || !status)
        return tolvane::Error{"cannot make the menu items"};
    auto menu = shell::Menu::with_items(app, {status.value(), first.value()});
    if (!menu)
        return tolvane::Error{menu.error()};
    shell::RgbaImage image{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0xff)};
    auto tray = shell::TrayIconBuilder("main")
                    .icon(image)
                    .tooltip("Fixture tray")
                    .menu(menu.value())
                    .on_menu_event([](const shell::AppHandle& a, const shell::MenuEvent& e) {
                        say("menu: " + e.id);
                        if (e.id == "first")
                            a.exit(5);
                    })
                    .build(app);
    if (!tray)
        return tolvane::Error{tray.error()};
    if (tolvane::get_env(L"SHELL_FIXTURE_FAIL_SETUP"))
        return tolvane::Error{"setup refused"};
    return {};
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv != nullptr && argc >= 2 && std::wstring(argv[1]).starts_with(L"http://")) {
        return record_address(argv[1]);
    }

    // The shell's own lines, so that a test can wait for what the host did.
    shell::set_log_sink(
        [](shell::LogLevel, std::string_view message) { say("log: " + std::string(message)); });
    shell::Builder builder;
    builder.invoke_handler(handle_command)
        .setup(setup)
        .on_window_event([](const shell::Window& window, shell::WindowEvent& event) {
            if (event.kind != shell::WindowEvent::Kind::CloseRequested)
                return;
            event.prevent_close();
            (void)window.hide();
            say("close: prevented");
        })
        .window_host({.browser_override_env = L"SHELL_FIXTURE_BROWSER",
                      .browser_size_env = L"",
                      .browser_raise_env = L"",
                      .profile_dir = L""});
    auto app = builder.build(fixture_context());
    if (!app) {
        say("error while running the fixture: " + app.error());
        return 101;
    }
    return app.value().run();
}

#include "shell/page_host/bridge_script.h"

#include "json/json_writer.h"

namespace shell {

// bridge.js as it is, embedded at build time (tools/embed_text.py).
std::string_view bridge_js_source();

namespace {

// Where the product's name goes: a string literal, so that the file is valid
// JavaScript as it stands.
constexpr std::string_view NAME_PLACEHOLDER = "\"{{PRODUCT_NAME}}\"";

}  // namespace

std::string bridge_script(std::string_view product_name) {
    const std::string_view source = bridge_js_source();
    const std::size_t at = source.find(NAME_PLACEHOLDER);
    std::string script(source.substr(0, at));
    if (at == std::string_view::npos)
        return script;
    // The name goes in as a JavaScript string; "<" is escaped so that no name
    // can end the page's script element.
    for (char c : tolvane::json::quote(product_name)) {
        if (c == '<') {
            script += "\\u003c";
        } else {
            script += c;
        }
    }
    script += source.substr(at + NAME_PLACEHOLDER.size());
    return script;
}

}  // namespace shell

/*
 * Builds the busy page by escaping the product name once as HTML text and putting it in place of
 * every placeholder in the embedded page, with the rest of the page left as it is.
 */
#include "shell/page_host/busy_page.h"

namespace shell {

// busy_page.html as it is, embedded at build time (tools/embed_text.py).
std::string_view busy_page_source();

namespace {

constexpr std::string_view NAME_PLACEHOLDER = "{{PRODUCT_NAME}}";

// The product's name goes into the page's title and text, never read as markup.
std::string html_text(std::string_view text) {
    // All five characters that could open markup or end a quoted attribute are escaped, so the
    // name is safe in both the title and an attribute value; "A & B" becomes "A &amp; B".
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

}  // namespace

std::string busy_page(std::string_view product_name) {
    const std::string name = html_text(product_name);
    const std::string_view source = busy_page_source();
    std::string page;
    std::size_t from = 0;
    // Each search runs over the source, not over the page being built, so a name that itself holds
    // the placeholder text is never replaced a second time.
    for (std::size_t at = source.find(NAME_PLACEHOLDER); at != std::string_view::npos;
         at = source.find(NAME_PLACEHOLDER, from)) {
        page += source.substr(from, at - from);
        page += name;
        from = at + NAME_PLACEHOLDER.size();
    }
    // The tail after the last placeholder; when there is none, this appends the whole source
    // unchanged.
    page += source.substr(from);
    return page;
}

}  // namespace shell

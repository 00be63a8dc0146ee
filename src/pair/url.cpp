/*
 * Parses absolute http and https URLs into scheme, host, port and a percent-encoded request
 * target, and resolves a redirect's Location against a parsed base. Parsing checks control
 * characters, then the scheme, authority, port and target. Resolution keeps the base's scheme,
 * host and port for any reference without a scheme or "//", and builds the new target by removing
 * dot segments and encoding. to_string and same_origin work on the parsed fields, so a default
 * port equals an explicit one.
 */
#include "pair/url.h"

#include <algorithm>
#include <optional>

#include "common/ascii.h"

namespace tolvane {
namespace {

constexpr std::uint16_t default_port(std::string_view scheme) {
    // Every scheme other than https maps to 80; only http and https get past parse_url.
    return scheme == "https" ? 443 : 80;
}

bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// The position of the ":" that ends a leading scheme, if the text has one.
std::optional<std::size_t> scheme_end(std::string_view text) {
    if (text.empty() || !is_ascii_alpha(text[0]))
        return std::nullopt;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':')
            return i;
        if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string_view without_fragment(std::string_view text) {
    return text.substr(0, text.find('#'));
}

// Blanks and non-ASCII bytes cannot stand in a request line as they are.
Result<std::string> encode_target(std::string_view raw) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size());
    for (const char ch : raw) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_control(c))
            return Error{"invalid character in URL"};
        // Each such byte becomes %XX in upper-case hex: a blank gives %20 and byte 0xC3 gives %C3.
        // A '%' already in the text is kept, so existing escapes are not encoded twice.
        if (c == ' ' || c >= 0x80) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += ch;
        }
    }
    return out;
}

void drop_last_segment(std::string& output) {
    const auto slash = output.rfind('/');
    // When no slash is left, the whole output is cleared.
    output.erase(slash == std::string::npos ? 0 : slash);
}

// Removes "." and ".." segments the way a reference resolution must.
std::string remove_dot_segments(std::string_view path) {
    std::string input(path);
    std::string output;
    // Example: "/a/b/../c" copies "/a" and "/b"; then "/../" becomes "/" and drops "/b"; then "/c"
    // is appended, giving "/a/c".
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.erase(0, 3);
        } else if (input.starts_with("./")) {
            input.erase(0, 2);
        } else if (input.starts_with("/./")) {
            input.replace(0, 3, "/");
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.replace(0, 4, "/");
            drop_last_segment(output);
        } else if (input == "/..") {
            input = "/";
            drop_last_segment(output);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            const auto next = input.find('/', input[0] == '/' ? 1 : 0);
            output.append(input, 0, next);
            input.erase(0, next);
        }
    }
    return output;
}

Result<std::uint16_t> parse_port(std::string_view text, std::string_view scheme) {
    if (text.empty())
        return default_port(scheme);
    unsigned long value = 0;
    for (const char c : text) {
        if (!is_ascii_digit(c))
            return Error{"invalid port in URL"};
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Checked after each digit, so a long run of digits stops before value can overflow.
        if (value > 65535)
            return Error{"invalid port in URL"};
    }
    if (value == 0)
        return Error{"invalid port in URL"};
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string Url::to_string() const {
    std::string out = scheme;
    out += "://";
    // Any host holding ':' is written in brackets; the port appears only when it differs from the
    // scheme's default.
    const bool ipv6_literal = host.find(':') != std::string::npos;
    if (ipv6_literal)
        out += '[';
    out += host;
    if (ipv6_literal)
        out += ']';
    if (port != default_port(scheme)) {
        out += ':';
        out += std::to_string(port);
    }
    out += target;
    return out;
}

Result<Url> parse_url(std::string_view text) {
    // A control character anywhere refuses the URL, even one inside a fragment that would be
    // dropped later.
    for (const char c : text) {
        if (is_control(static_cast<unsigned char>(c)))
            return Error{"invalid character in URL"};
    }
    const auto end_of_scheme = scheme_end(text);
    if (!end_of_scheme || text.substr(*end_of_scheme, 3) != "://") {
        return Error{"invalid URL (expected http:// or https://)"};
    }
    Url url;
    url.scheme = ascii_lowercase(text.substr(0, *end_of_scheme));
    if (url.scheme != "http" && url.scheme != "https") {
        return Error{"unsupported URL scheme \"" + url.scheme + "\""};
    }
    const std::string_view rest = text.substr(*end_of_scheme + 3);
    const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, authority_end);
    if (authority.find('@') != std::string_view::npos) {
        return Error{"URLs with user information are not supported"};
    }
    std::string_view port_text;
    // A bracketed host may contain colons; after ']' only nothing or ":port" may follow.
    if (authority.starts_with("[")) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return Error{"invalid host in URL"};
        url.host = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after[0] != ':')
            return Error{"invalid host in URL"};
        port_text = after.empty() ? after : after.substr(1);
    } else {
        // The last colon separates the port; with no colon, substr(0, npos) keeps the whole
        // authority as the host.
        const auto colon = authority.rfind(':');
        url.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos)
            port_text = authority.substr(colon + 1);
    }
    if (url.host.empty() || url.host.find(' ') != std::string::npos) {
        return Error{"invalid host in URL"};
    }
    auto port = parse_port(port_text, url.scheme);
    if (!port)
        return Error{port.error()};
    url.port = port.value();

    std::string raw_target(without_fragment(rest.substr(authority_end)));
    if (raw_target.empty() || raw_target[0] == '?')
        raw_target.insert(0, "/");
    auto target = encode_target(raw_target);
    if (!target)
        return Error{target.error()};
    url.target = std::move(target).value();
    return url;
}

Result<Url> resolve_reference(const Url& base, std::string_view reference) {
    const std::string_view ref = without_fragment(reference);
    // A reference with its own scheme goes through parse_url in full, so a scheme other than http
    // or https is refused there.
    if (scheme_end(ref))
        return parse_url(ref);
    // A network-path reference keeps only the base's scheme; host and port come from the
    // reference.
    if (ref.starts_with("//"))
        return parse_url(base.scheme + ":" + std::string(ref));

    const std::string_view base_path =
        std::string_view(base.target).substr(0, base.target.find('?'));
    const auto query_start = std::min(ref.find('?'), ref.size());
    const std::string_view path = ref.substr(0, query_start);
    const std::string_view query = ref.substr(query_start);

    std::string raw_target;
    // Examples with base target "/a/b?q": "" keeps "/a/b?q", "?x" gives "/a/b?x", "/c" gives "/c",
    // and "c" merges to "/a/c".
    if (ref.empty()) {
        raw_target = base.target;
    } else if (path.empty()) {
        raw_target = std::string(base_path) + std::string(query);
    } else if (path[0] == '/') {
        raw_target = remove_dot_segments(path) + std::string(query);
    } else {
        const std::string merged =
            std::string(base_path.substr(0, base_path.rfind('/') + 1)) + std::string(path);
        raw_target = remove_dot_segments(merged) + std::string(query);
    }
    auto target = encode_target(raw_target);
    if (!target)
        return Error{target.error()};
    // Copying the base keeps scheme, host and port, so a relative Location never changes the
    // origin.
    Url out = base;
    out.target = std::move(target).value();
    return out;
}

bool same_origin(const Url& a, const Url& b) {
    return a.scheme == b.scheme && ascii_iequals(a.host, b.host) && a.port == b.port;
}

}  // namespace tolvane

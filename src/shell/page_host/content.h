#pragma once
// What the page host does to a page file before sending it. Pure code.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "shell/app_context.h"

namespace shell {

// The Content-Type for a page file, by its extension (ASCII case ignored);
// unknown extensions are application/octet-stream.
std::string_view content_type_for(std::string_view path);

// Whether the page host puts the bridge into the file (HTML pages).
bool is_html_path(std::string_view path);

// Puts one inline script holding the scripts, in order, into the HTML so that
// it runs before any of the page's own scripts: right after the opening head
// tag, or else before the first script tag, or else after the opening html tag
// or the doctype, or else at the very start. A "</script" inside the scripts is
// written so that it cannot end the inline script.
std::string inject_scripts(std::string_view html, const std::vector<std::string>& scripts);

// The whole answer to a request for a page file: head and content, the scripts
// put into an HTML page as above. A path the table does not hold gets 404; a
// file that cannot be decompressed 500, with the reason in `problem`.
struct PageFileAnswer {
    std::string bytes;
    std::size_t head_size = 0;  // all that a HEAD request gets
    std::string problem;

    std::string_view for_request(bool head_only) const {
        return std::string_view(bytes).substr(0, head_only ? head_size : bytes.size());
    }
};
PageFileAnswer page_file_answer(const PageFiles& pages, std::string_view path,
                                const std::vector<std::string>& scripts);

// Decompresses Brotli bytes; fails on corrupt or truncated input and on output
// longer than max_bytes.
tolvane::Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed,
                                               std::size_t max_bytes = 64u << 20);

}  // namespace shell

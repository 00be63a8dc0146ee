/*
 * Turns a stored page file into a whole HTTP answer. page_file_answer looks the path up and
 * Brotli-decompresses it under a size cap. For HTML pages it puts the bridge scripts in, then puts
 * a head in front whose Content-Type comes from the extension. Tags are found by a
 * case-insensitive text search, not by parsing HTML, so a matching "<head" inside a comment or a
 * string also counts.
 */
#include "shell/page_host/content.h"

#include <brotli/decode.h>

#include <memory>

#include "common/ascii.h"
#include "shell/page_host/http_answer.h"

namespace shell {
namespace {

// The extension counts only when its dot comes after the last slash: "a.b/c" gives an empty
// extension, "x.tar.br" gives "br", and "name." gives an empty one.
std::string_view extension_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return {};
    }
    return path.substr(dot + 1);
}

// Position of the first case-insensitive occurrence of `what`, from `from`.
std::size_t find_ci(std::string_view text, std::string_view what, std::size_t from = 0) {
    // A plain linear scan; each position compares a whole window of `what`.
    if (what.size() > text.size())
        return std::string_view::npos;
    for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
        if (tolvane::ascii_iequals(text.substr(i, what.size()), what))
            return i;
    }
    return std::string_view::npos;
}

// Position of the first tag "<name" followed by '>', '/' or white space.
std::size_t find_tag(std::string_view html, std::string_view name) {
    std::string open(1, '<');
    open.append(name);
    for (std::size_t at = find_ci(html, open); at != std::string_view::npos;
         at = find_ci(html, open, at + 1)) {
        const std::size_t next = at + open.size();
        // A "<name" at the very end of the text cannot be followed by anything, so the search ends
        // there. The check on the next character keeps "<header" from matching "head".
        if (next == html.size())
            return std::string_view::npos;
        const char c = html[next];
        if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            return at;
        }
    }
    return std::string_view::npos;
}

// The position after the '>' that closes the tag starting at `at`.
std::size_t after_tag(std::string_view html, std::size_t at) {
    // Takes the first '>' after the tag's start and does not look at quoting, so a '>' inside an
    // attribute value ends the tag early.
    const std::size_t close = html.find('>', at);
    return close == std::string_view::npos ? std::string_view::npos : close + 1;
}

// Any-case "</script" is written as "<\/script", so the HTML parser sees no end tag, while a
// JavaScript string still reads it as "</script". The ++i skips the '/' that has already been
// written.
std::string neutralise_script_end(std::string_view script) {
    std::string out;
    out.reserve(script.size());
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '<' && i + 1 < script.size() && script[i + 1] == '/' &&
            tolvane::ascii_iequals(script.substr(i + 2, 6), "script")) {
            out += "<\\/";
            ++i;
            continue;
        }
        out += script[i];
    }
    return out;
}

// Lets the unique_ptr destroy the decoder on every return path of brotli_decompress.
struct DecoderDeleter {
    void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

// The extension is lowercased first, so "PAGE.HTML" gets text/html.
std::string_view content_type_for(std::string_view path) {
    const std::string ext = tolvane::ascii_lowercase(extension_of(path));
    if (ext == "html" || ext == "htm")
        return "text/html; charset=utf-8";
    if (ext == "js" || ext == "mjs")
        return "text/javascript; charset=utf-8";
    if (ext == "css")
        return "text/css; charset=utf-8";
    if (ext == "json" || ext == "map")
        return "application/json";
    if (ext == "txt")
        return "text/plain; charset=utf-8";
    if (ext == "svg")
        return "image/svg+xml";
    if (ext == "png")
        return "image/png";
    if (ext == "jpg" || ext == "jpeg")
        return "image/jpeg";
    if (ext == "gif")
        return "image/gif";
    if (ext == "webp")
        return "image/webp";
    if (ext == "ico")
        return "image/x-icon";
    if (ext == "woff")
        return "font/woff";
    if (ext == "woff2")
        return "font/woff2";
    if (ext == "wasm")
        return "application/wasm";
    return "application/octet-stream";
}

bool is_html_path(std::string_view path) {
    const std::string ext = tolvane::ascii_lowercase(extension_of(path));
    return ext == "html" || ext == "htm";
}

// All the scripts go into a single tag, each followed by a newline, in their given order.
std::string inject_scripts(std::string_view html, const std::vector<std::string>& scripts) {
    std::string tag = "<script>";
    for (const std::string& s : scripts) {
        tag += neutralise_script_end(s);
        tag += '\n';
    }
    tag += "</script>";

    const std::size_t head = find_tag(html, "head");
    const std::size_t script = find_tag(html, "script");
    std::size_t at = std::string_view::npos;
    // The head tag is used only when it comes before the first script. If its '>' is missing, `at`
    // stays npos and the script position is used instead.
    if (head != std::string_view::npos && (script == std::string_view::npos || head < script)) {
        at = after_tag(html, head);
    }
    if (at == std::string_view::npos && script != std::string_view::npos)
        at = script;
    if (at == std::string_view::npos) {
        const std::size_t root = find_tag(html, "html");
        if (root != std::string_view::npos)
            at = after_tag(html, root);
    }
    if (at == std::string_view::npos) {
        const std::size_t doctype = find_ci(html, "<!doctype");
        if (doctype != std::string_view::npos)
            at = after_tag(html, doctype);
    }
    // When no head, script, html or doctype tag is found, the scripts go first in the page.
    if (at == std::string_view::npos)
        at = 0;

    std::string out;
    out.reserve(html.size() + tag.size());
    out.append(html.substr(0, at));
    out += tag;
    out.append(html.substr(at));
    return out;
}

// Decodes in 16 KiB chunks. The size check comes before each append, so the output never grows
// past max_bytes (by default 64 MiB, 64 << 20).
tolvane::Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed,
                                               std::size_t max_bytes) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder)
        return tolvane::Error{"out of memory for the Brotli decoder"};

    std::string out;
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    std::uint8_t buffer[16384];
    for (;;) {
        std::size_t available_out = sizeof buffer;
        std::uint8_t* next_out = buffer;
        const BrotliDecoderResult r = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        const std::size_t produced = sizeof buffer - available_out;
        if (out.size() + produced > max_bytes)
            return tolvane::Error{"page file too large"};
        out.append(reinterpret_cast<const char*>(buffer), produced);
        switch (r) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Success with input still left means bytes follow the stream, and the whole file
                // is refused.
                if (available_in != 0)
                    return tolvane::Error{"bytes after the Brotli stream"};
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            // The whole input is handed over at once, so a call for more input means the stream is
            // cut short.
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                return tolvane::Error{"truncated Brotli stream"};
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return tolvane::Error{
                    std::string("corrupt Brotli stream: ") +
                    BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))};
        }
    }
}

PageFileAnswer page_file_answer(const PageFiles& pages, std::string_view path,
                                const std::vector<std::string>& scripts) {
    PageFileAnswer answer;
    // head_size reaches through the blank line that ends the head, so a HEAD request gets the
    // status head without its reason phrase body.
    const auto failed = [&](int status) {
        answer.bytes = status_answer(status);
        answer.head_size = answer.bytes.find("\r\n\r\n") + 4;
        return answer;
    };
    const PageFile* file = pages.find(path);
    if (file == nullptr)
        return failed(404);
    auto content = brotli_decompress(file->brotli);
    if (!content) {
        answer.problem = content.error();
        return failed(500);
    }
    std::string body = std::move(content).value();
    // The scripts go in before the head is made, so Content-Length counts the injected bytes as
    // well.
    if (is_html_path(path))
        body = inject_scripts(body, scripts);
    answer.bytes = response_head(200, content_type_for(path), body.size());
    answer.head_size = answer.bytes.size();
    answer.bytes += body;
    return answer;
}

}  // namespace shell

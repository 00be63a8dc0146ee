// Sends one POST through the program's HTTP client and prints the outcome as one
// JSON object on standard output, so that tests can drive the real client
// (WinHTTP, TLS, redirects, time limits) against the fake service.
//
//   http_probe URL [--header "Name: value"]... [--body TEXT]
//              [--timeout-ms N] [--connect-timeout-ms N] [--max-body-bytes N]
//
// Output: {"ok":true,"status":200,"bodyOk":true,"body":"..."}
//         {"ok":true,"status":200,"bodyOk":false,"bodyError":"..."}
//         {"ok":false,"error":"..."}
// each with "elapsedMs": the time post() took.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/utf.h"
#include "json/json_writer.h"
#include "pair/http_client.h"

using namespace tolvane;

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: http_probe URL [options]\n", stderr);
        return 2;
    }
    const std::string url = utf16_to_utf8(argv[1]);
    std::vector<HttpHeader> headers;
    std::string body;
    HttpSettings settings;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::wstring option = argv[i];
        const std::string value = utf16_to_utf8(argv[i + 1]);
        if (option == L"--header") {
            const auto colon = value.find(": ");
            headers.push_back({value.substr(0, colon), value.substr(colon + 2)});
        } else if (option == L"--body") {
            body = value;
        } else if (option == L"--timeout-ms") {
            settings.request_timeout = std::chrono::milliseconds(std::stoll(value));
        } else if (option == L"--connect-timeout-ms") {
            settings.connect_timeout = std::chrono::milliseconds(std::stoll(value));
        } else if (option == L"--max-body-bytes") {
            settings.max_body_bytes = std::stoull(value);
        } else {
            std::fputs("unknown option\n", stderr);
            return 2;
        }
    }

    const auto started = std::chrono::steady_clock::now();
    const auto outcome = HttpAgent(settings).post(url, headers, body);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    json::Writer out(json::Writer::Style::Compact);
    out.begin_object();
    out.key("ok");
    out.boolean(outcome.ok());
    if (!outcome.ok()) {
        out.key("error");
        out.string(outcome.error());
    } else {
        const HttpResponse& response = outcome.value();
        out.key("status");
        out.u64(response.status);
        out.key("bodyOk");
        out.boolean(response.body.ok());
        out.key(response.body.ok() ? "body" : "bodyError");
        out.string(response.body.ok() ? response.body.value() : response.body.error());
    }
    out.key("elapsedMs");
    out.u64(static_cast<std::uint64_t>(elapsed.count()));
    out.end_object();
    const std::string& text = out.text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

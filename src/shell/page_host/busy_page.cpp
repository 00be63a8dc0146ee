#include "shell/page_host/busy_page.h"

namespace shell {
namespace {

// The product's name goes into the page's title and text, never read as markup.
std::string html_text(std::string_view text) {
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

// The host puts the bridge into this page as into any other, so the page has
// the event stream: it closes with the program at Quit and says so when the
// program is gone. Its own script asks to listen until the host answers,
// which it does only once it has room again; then the page loads anew and
// becomes the one that was asked for.
std::string busy_page(std::string_view product_name) {
    const std::string name = html_text(product_name);
    std::string page = R"HTML(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>)HTML";
    page += name;
    page += R"HTML(</title>
<style>
body { font: 15px/1.45 "Segoe UI", sans-serif; margin: 0; background: #15171c; color: #e6e6e6; }
p { margin: 0; padding: 48px 24px; text-align: center; }
</style>
</head>
<body>
<p>)HTML";
    page += name;
    page += R"HTML( is busy. This page will load by itself in a moment.</p>
<script>
(function () {
  'use strict';
  var bridge = window.__BRIDGE__;
  var RETRY_MS = 1000;
  if (!bridge) {
    setTimeout(function () { location.reload(); }, 3 * RETRY_MS);
    return;
  }
  (function ask() {
    bridge.listen('busy-page', function () {}).then(function () {
      location.reload();
    }, function () {
      setTimeout(ask, RETRY_MS);
    });
  })();
})();
</script>
</body>
</html>
)HTML";
    return page;
}

}  // namespace shell

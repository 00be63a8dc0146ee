#include "shell/page_host/busy_page.h"

namespace shell {
namespace {

std::string html_text(std::string_view text) {
    std::string out;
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
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string busy_page(std::string_view product_name) {
    const std::string name = html_text(product_name);
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + name +
           "</title></head><body><p>" + name +
           " is busy. This page tries again by itself.</p></body></html>";
}

}  // namespace shell

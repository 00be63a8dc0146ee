#include "shell/permissions.h"

namespace shell {
namespace {

// Whole-text match where '*' stands for any run of characters (none included).
bool label_matches(std::string_view pattern, std::string_view label) {
    size_t p = 0, l = 0;
    size_t star = std::string_view::npos, resume = 0;
    while (l < label.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = l;
        } else if (p < pattern.size() && pattern[p] == label[l]) {
            ++p;
            ++l;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            l = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

bool PermissionTable::allows(std::string_view group, std::string_view operation,
                             std::string_view window_label, bool from_local_page) const {
    for (const PermissionEntry& e : entries_) {
        if (e.group != group || e.operation != operation)
            continue;
        // Remote addresses are never granted here: the page host serves only
        // the application's own pages.
        if (!from_local_page)
            continue;
        for (const std::string& pattern : e.windows) {
            if (label_matches(pattern, window_label))
                return true;
        }
    }
    return false;
}

}  // namespace shell

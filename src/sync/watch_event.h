#pragma once
// What the directory-change notifier delivers to the watch thread.

#include <string>
#include <variant>
#include <vector>

namespace tolvane {

enum class ChangeKind { Any, Access, Create, Modify, Remove, Other };

struct ChangeEvent {
    ChangeKind kind = ChangeKind::Any;
    std::vector<std::wstring> paths;  // absolute: the watched folder joined with the name

    bool operator==(const ChangeEvent&) const = default;
};

struct NotifierError {
    std::string description;

    bool operator==(const NotifierError&) const = default;
};

using WatchItem = std::variant<ChangeEvent, NotifierError>;

}  // namespace tolvane

/*
 * Builds the permission table by walking the facility catalogue in order and granting each
 * default-set operation to one window label, for local pages only.
 */
#include "app_config/permission_grant.h"

#include <string>

namespace tolvane {

shell::PermissionTable grant_default_permissions(const std::vector<shell::FacilityGroup>& catalogue,
                                                 std::string_view window_label) {
    std::vector<shell::PermissionEntry> entries;
    for (const auto& group : catalogue) {
        for (const auto& op : group.operations) {
            // Only default-set operations get an entry. A name that appears twice in the catalogue
            // gives two entries, since this loop merges nothing.
            if (!op.in_default_set)
                continue;
            shell::PermissionEntry entry;
            entry.group = std::string(group.name);
            entry.operation = std::string(op.name);
            entry.windows = {std::string(window_label)};
            entry.local_pages_only = true;
            entries.push_back(std::move(entry));
        }
    }
    return shell::PermissionTable(std::move(entries));
}

}  // namespace tolvane

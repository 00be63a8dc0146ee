#pragma once
// The page's permissions for the shell's own facilities: every operation in a
// group's default set, for one window, from the application's own pages only.

#include <string_view>
#include <vector>

#include "shell/permissions.h"

namespace tolvane {

// One entry per default-set operation of every group, in catalogue order; each
// names the window label as its only pattern, no web view and no remote
// address. Operations outside the default sets get no entry, so they stay
// refused; nothing is denied explicitly.
shell::PermissionTable grant_default_permissions(const std::vector<shell::FacilityGroup>& catalogue,
                                                 std::string_view window_label);

}  // namespace tolvane

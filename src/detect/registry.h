#pragma once
// Read-only access to the subkeys of a key below HKEY_LOCAL_MACHINE.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// The values of one opened subkey.
class RegistryValues {
  public:
    virtual ~RegistryValues() = default;
    // A REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ value as text; none when missing,
    // of another type or unreadable.
    virtual std::optional<std::string> read_string(const wchar_t* value_name) const = 0;
};

// Opens HKEY_LOCAL_MACHINE\key_path for reading (no registry-view flag) and, for
// each subkey in the registry's order whose name is valid UTF-16 and passes
// want_name, opens it and calls visit. Subkeys that cannot be enumerated or
// opened are skipped; a key that cannot be opened gives no call. Every key is
// closed before this returns.
void visit_local_machine_subkeys(
    const wchar_t* key_path, const std::function<bool(std::wstring_view name)>& want_name,
    const std::function<void(std::wstring_view name, const RegistryValues& values)>& visit);

}  // namespace tolvane

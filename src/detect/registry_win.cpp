/*
 * Reads string values from the subkeys of a HKEY_LOCAL_MACHINE key through the Win32 registry API.
 * visit_local_machine_subkeys opens the parent and enumerates subkey names by index. It drops
 * names with unpaired surrogates or names the filter rejects, opens each remaining subkey and
 * passes it to the visitor wrapped in OpenedKeyValues, which reads and decodes one value per call.
 * Handles are held in UniqueRegKey, so each subkey stays open only for its own visit.
 */
#include <windows.h>

#include "common/unique_handle.h"
#include "detect/registry.h"
#include "detect/registry_string.h"

namespace tolvane {
namespace {

// Key names are at most 255 characters.
constexpr DWORD MAX_KEY_NAME = 256;
// An enumeration that keeps failing (the key deleted under us answers every index
// with an error) must end; a gap this long between good indexes ends it.
constexpr int MAX_FAILED_INDEXES_IN_A_ROW = 1024;
// A value that keeps growing between the size query and the read is given up.
constexpr int MAX_READ_ATTEMPTS = 4;

// A high surrogate counts as paired only when a low one follows it directly. For example, 0xD83D
// then 0xDE00 is skipped as one pair, while a lone 0xDC00, or a 0xD83D at the end, returns true.
bool has_unpaired_surrogate(std::wstring_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        wchar_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
                ++i;
                continue;
            }
            return true;
        }
        if (c >= 0xDC00 && c <= 0xDFFF)
            return true;
    }
    return false;
}

UniqueRegKey open_key(HKEY parent, const wchar_t* path) {
    UniqueRegKey key;
    // After a failed open the caller gets an empty key, which tests false.
    if (::RegOpenKeyExW(parent, path, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        key.reset();
    return key;
}

class OpenedKeyValues final : public RegistryValues {
  public:
    explicit OpenedKeyValues(HKEY key) : key_(key) {}

    std::optional<std::string> read_string(const wchar_t* value_name) const override {
        for (int attempt = 0; attempt < MAX_READ_ATTEMPTS; ++attempt) {
            DWORD type = 0;
            DWORD size = 0;
            // The first query only learns the type and byte size, and the second reads into a
            // buffer of that size. ERROR_MORE_DATA on the second means the value grew in between,
            // so both queries are retried.
            if (::RegQueryValueExW(key_, value_name, nullptr, &type, nullptr, &size) !=
                ERROR_SUCCESS) {
                return std::nullopt;
            }
            std::string data(size, '\0');
            LSTATUS status = ::RegQueryValueExW(key_, value_name, nullptr, &type,
                                                reinterpret_cast<BYTE*>(data.data()), &size);
            if (status == ERROR_MORE_DATA)
                continue;
            if (status != ERROR_SUCCESS)
                return std::nullopt;
            // The second query reports the bytes it actually wrote, which can be fewer than the
            // first reported.
            data.resize(size);
            return decode_registry_string(type, data);
        }
        return std::nullopt;
    }

  private:
    HKEY key_;
};

}  // namespace

void visit_local_machine_subkeys(
    const wchar_t* key_path, const std::function<bool(std::wstring_view name)>& want_name,
    const std::function<void(std::wstring_view name, const RegistryValues& values)>& visit) {
    UniqueRegKey key = open_key(HKEY_LOCAL_MACHINE, key_path);
    if (!key)
        return;
    int failed_in_a_row = 0;
    for (DWORD index = 0; failed_in_a_row < MAX_FAILED_INDEXES_IN_A_ROW; ++index) {
        wchar_t name_buffer[MAX_KEY_NAME + 1] = {};
        DWORD length = MAX_KEY_NAME + 1;
        LSTATUS status = ::RegEnumKeyExW(key.get(), index, name_buffer, &length, nullptr, nullptr,
                                         nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS) {
            ++failed_in_a_row;
            continue;
        }
        failed_in_a_row = 0;
        // On success, length holds the characters written, without the terminating NUL.
        std::wstring_view name(name_buffer, length);
        if (has_unpaired_surrogate(name) || !want_name(name))
            continue;
        // The name is copied so the subkey open gets a NUL-terminated string.
        std::wstring name_text(name);
        UniqueRegKey subkey = open_key(key.get(), name_text.c_str());
        if (!subkey)
            continue;
        visit(name, OpenedKeyValues(subkey.get()));
    }
}

}  // namespace tolvane

#pragma once
// Pure rules over folder texts and paths that the detection applies to what the
// user typed and to what the registry and product.db give.

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

// A folder text cleaned up for use as a path: white space trimmed at both ends,
// then quotation marks at both ends removed, solidi turned into reverse solidi
// and trailing reverse solidi removed. Nothing is resolved or made absolute, so
// "D:\" becomes the bare drive "D:". The text must be valid UTF-8.
std::wstring normalize_user_path(std::string_view text);

// The comparison key of a game root: two roots are one install exactly when
// their keys are equal (separators unified, trailing ones dropped, full Unicode
// lower case).
std::string path_key(std::wstring_view path);

// Whether the path's final name has the extension "toc" in any ASCII case.
bool is_toc_path(std::wstring_view path);

// Whether a skip-drive setting such as "d:", "E:\" or "f" names the drive letter.
bool names_drive(std::string_view skip_entry, char letter);

// Whether a folder-listing entry is a real folder: the directory attribute is set
// and it is not a junction or symbolic link (a reparse point whose tag is a name
// surrogate). Other reparse points, such as cloud placeholders, count as folders.
bool is_plain_dir_entry(std::uint32_t attributes, std::uint32_t reparse_tag);

inline constexpr std::uint32_t ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr std::uint32_t REPARSE_TAG_NAME_SURROGATE = 0x20000000;

// A reparse point that stands for another name (junction, symbolic link).
constexpr bool is_name_surrogate(std::uint32_t attributes, std::uint32_t reparse_tag) {
    return (attributes & ATTRIBUTE_REPARSE_POINT) != 0 &&
           (reparse_tag & REPARSE_TAG_NAME_SURROGATE) != 0;
}

}  // namespace tolvane

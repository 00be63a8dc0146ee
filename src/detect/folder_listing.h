#pragma once
// A folder listing that reports each entry's own attributes and reparse tag,
// without opening or following the entry.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tolvane {

struct ListingEntry {
    std::wstring name;
    std::uint32_t attributes = 0;
    std::uint32_t reparse_tag = 0;  // set only with the reparse-point attribute
};

class FolderListing {
  public:
    // None when the folder cannot be listed (missing, a file, no access).
    static std::optional<FolderListing> open(const std::wstring& folder);

    FolderListing(FolderListing&&) noexcept;
    FolderListing& operator=(FolderListing&&) noexcept;
    ~FolderListing();

    // The next entry other than "." and "..", or none at the end. An entry the
    // system fails to give is skipped; a listing that keeps failing ends.
    std::optional<ListingEntry> next();

    const std::wstring& folder() const { return folder_; }

  private:
    struct State;
    FolderListing(std::wstring folder, std::unique_ptr<State> state);

    std::wstring folder_;
    std::unique_ptr<State> state_;
};

}  // namespace tolvane

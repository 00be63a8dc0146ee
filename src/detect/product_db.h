#pragma once
// The game folders named in the Battle.net agent's product.db, found by looking
// at its printable text only. Pure code: the folder test comes from the caller,
// the file's bytes from read_file_in_chunks. Callable from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file_io.h"

namespace tolvane {

// A larger file is not scanned (and is never read into memory).
inline constexpr std::uint64_t MAX_PRODUCT_DB_BYTES = 33'554'432;

using FolderTest = std::function<bool(const std::wstring&)>;

// One run of printable ASCII (0x20..0x7E) that names "world of warcraft" in any
// ASCII case, as offsets into the bytes.
struct PrintableRun {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Every such run, in file order, each once.
std::vector<PrintableRun> find_game_runs(std::string_view bytes);

// The folder that a run names: from its first drive pattern ("X:\" or "X:/") to
// the run's end, or that text cut short by up to three characters, the first of
// these that is a folder once normalised. None when no such folder is found.
std::optional<std::wstring> folder_from_run(std::string_view run, const FolderTest& is_folder);

// The candidate folders of bytes held whole, in file order.
std::vector<std::wstring> product_db_candidates(std::string_view bytes,
                                                const FolderTest& is_folder);

// Finds the candidate folders while the file streams in: fed the bytes chunk by
// chunk in file order, it gives the candidates of the whole file, wherever the
// chunk boundaries cut a run, the phrase or a drive pattern.
// Of a run still open at a boundary it keeps only its last few bytes and, once
// it has one, its text from the first drive pattern on. One thread at a time.
class ProductDbScanner {
  public:
    explicit ProductDbScanner(FolderTest is_folder) : is_folder_(std::move(is_folder)) {}

    void feed(std::string_view chunk);

    // Ends the last run (the end of the file ends it) and gives the candidates.
    std::vector<std::wstring> finish();

  private:
    void extend_open_run(std::string_view printable);
    void close_open_run();
    void try_run(std::string_view run_from_drive);

    FolderTest is_folder_;
    std::vector<std::wstring> candidates_;
    bool open_ = false;        // the last chunk ended inside a run
    bool names_game_ = false;  // the open run holds the phrase
    bool has_drive_ = false;   // the open run holds a drive pattern
    std::string recent_;       // the open run's last bytes, enough to complete either
    std::string from_drive_;   // the open run's text from its first drive pattern
};

// The candidates of the product.db file at path, read through a buffer of
// chunk_bytes with its size tested first: none when it cannot be read or holds
// more than MAX_PRODUCT_DB_BYTES.
std::vector<std::wstring> read_product_db_candidates(const std::wstring& path,
                                                     const FolderTest& is_folder,
                                                     std::size_t chunk_bytes = READ_CHUNK_BYTES);

}  // namespace tolvane

#pragma once
// Taking the addon's export out of the bytes of a Tolvane.lua file. Pure code.
// An extractor belongs to one thread at a time; the functions may be called from
// any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// The key whose value is the export: the first occurrence is the only one tried.
inline constexpr std::string_view EXPORT_KEY = "[\"lastExport\"]";

// Takes the export out of the file while it streams in, fed its bytes chunk by
// chunk in file order: the decoded double-quoted Lua string that follows the
// first ["lastExport"] with "=" between them (only blanks and tabs around it),
// the file read as UTF-8 with each invalid sequence replaced by U+FFFD. Any cut
// between chunks gives the same export, even through the key, an escape or a
// multi-byte character. The export is decoded straight into the caller's text,
// so that it needs no further copy to become a request body.
class ExportExtractor {
  public:
    // out is cleared; the caller keeps it alive for the extractor's lifetime.
    explicit ExportExtractor(std::string& out) : out_(out) { out_.clear(); }

    // Takes the next chunk; false once the outcome is known (the string ended, or
    // the file is passed over), when the rest of the file changes nothing.
    // bytes_after, the count of the file's bytes after this chunk, lets the text
    // be made as large as the export can be, once, before it is decoded into.
    bool feed(std::string_view chunk, std::uint64_t bytes_after = 0);

    // After the last chunk: whether out holds the export. It does not when the
    // key is missing, the value is malformed, or the decoded string is empty or
    // not valid UTF-8.
    bool finish() const;

    // The length of the start of out that no later chunk changes: so much of the
    // export may already be hashed.
    std::size_t settled_size() const { return stretch_ == NONE ? out_.size() : stretch_; }

  private:
    enum class Step { KEY, BEFORE_EQUALS, BEFORE_QUOTE, BODY, ESCAPE, DIGITS, DONE, FAILED };
    static constexpr std::size_t NONE = std::string::npos;

    std::size_t find_key(std::string_view chunk);
    void reserve_body(std::uint64_t raw_bytes_left);
    std::size_t decode_body(std::string_view chunk, std::size_t i);
    std::size_t decode_escape(std::string_view chunk, std::size_t i);
    std::size_t decode_digits(std::string_view chunk, std::size_t i);
    void close_stretch();

    std::string& out_;
    Step step_ = Step::KEY;
    std::string key_tail_;  // the last bytes before the chunk, which may begin the key
    unsigned digits_ = 0;   // of a decimal escape still open, and their value
    unsigned value_ = 0;
    std::size_t stretch_ = NONE;  // where in out_ the open run of non-ASCII bytes begins
    bool high_byte_ = false;      // a decimal escape gave a byte above 127
};

// The export of the file's bytes held whole; none as for ExportExtractor.
std::optional<std::string> extract_export(std::string_view file_bytes);

// Offset of the first EXPORT_KEY in the bytes, or npos.
std::size_t find_export_key(std::string_view bytes);

}  // namespace tolvane

#pragma once
// JSON writer for the program's two forms: compact (no white space at all) and
// pretty (two blanks per level, empty containers as {} and [], no line end after
// the last closing character). Pure code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::json {

// A JSON string literal: quotation mark and reverse solidus escaped, \b \t \n \f \r
// for those five, \u00XX with lower-case hex for other controls below U+0020,
// everything else (the solidus, U+007F and non-ASCII) written as its bytes.
std::string quote(std::string_view text);
void append_quoted(std::string& out, std::string_view text);

class Writer {
  public:
    enum class Style { Compact, Pretty };
    explicit Writer(Style style) : style_(style) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);  // the next value is this member's

    void string(std::string_view text);
    void optional_string(const std::optional<std::string>& text);  // null when absent
    void null();
    void boolean(bool value);
    void u64(std::uint64_t value);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

  private:
    void before_value();
    void close(char closing);

    Style style_;
    std::string out_;
    std::vector<std::size_t> counts_;  // members written so far, one per open container
    bool after_key_ = false;
};

}  // namespace tolvane::json

#pragma once
// The hash that tells whether an export changed since it was last accepted.
// Pure code. Each hasher belongs to one thread at a time; the functions may be
// called from any thread.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvane {

// SipHash-1-3 (one compression round per 8-byte block, three finalisation rounds)
// under the 128-bit key (k0, k1), fed in pieces of any size: the value is that of
// the pieces' concatenation, so a text can be hashed while it is being made.
class SipHash13 {
  public:
    SipHash13(std::uint64_t k0, std::uint64_t k1);

    void update(std::string_view bytes);

    // The hash of everything fed so far; the hasher is not changed.
    std::uint64_t finish() const;

  private:
    void compress(std::uint64_t block);

    std::uint64_t v0_, v1_, v2_, v3_;
    unsigned char pending_[8] = {};  // the bytes of the block not yet complete
    std::size_t pending_size_ = 0;
    std::uint64_t total_ = 0;
};

// SipHash-1-3 of the bytes under the key (k0, k1).
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

// The export hash fed in pieces: SipHash-1-3 with a zero key over the export's
// bytes followed by one byte 0xFF.
class ExportHasher {
  public:
    void update(std::string_view export_part) { sip_.update(export_part); }
    std::uint64_t finish() const;

  private:
    SipHash13 sip_{0, 0};
};

// The export hash of the whole export. Stored in upload-state.json, so it must
// never change between versions.
std::uint64_t export_hash(std::string_view export_text);

}  // namespace tolvane

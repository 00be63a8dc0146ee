#pragma once
// The hash that tells whether an export changed since it was last accepted.
// Pure code.

#include <cstdint>
#include <string_view>

namespace tolvane {

// SipHash-1-3 (one compression round per 8-byte block, three finalisation rounds)
// of the bytes under the 128-bit key (k0, k1).
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

// SipHash-1-3 with a zero key over the export's bytes followed by one byte 0xFF.
// Stored in upload-state.json, so it must never change between versions.
std::uint64_t export_hash(std::string_view export_text);

}  // namespace tolvane

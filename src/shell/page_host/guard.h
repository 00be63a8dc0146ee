#pragma once
// The checks that keep the page host to its own pages: the Host header (against
// DNS rebinding), the Origin header and the per-window bridge key. Pure code.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

inline constexpr std::size_t BRIDGE_KEY_BYTES = 32;
using BridgeKey = std::array<std::uint8_t, BRIDGE_KEY_BYTES>;

// "127.0.0.1:{port}"
std::string loopback_authority(std::uint16_t port);
// "http://127.0.0.1:{port}"
std::string loopback_origin(std::uint16_t port);

// The Host header must be exactly the loopback address and our port.
bool host_is_ours(std::string_view host_header, std::uint16_t port);

// Lower-case hex, 64 characters.
std::string key_to_hex(const BridgeKey& key);

// Equal texts, compared in time that depends on the length only.
bool keys_equal(std::string_view presented, std::string_view expected);

// A page id the bridge makes up: 8 to 64 characters of A-Z a-z 0-9 '-' '_'.
bool is_valid_page_id(std::string_view id);

}  // namespace shell

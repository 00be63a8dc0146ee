/*
 * Pure checks the page host applies to requests: the Host header must equal the loopback
 * authority, bridge keys are hex text compared without an early exit, and page ids come from a
 * small alphabet.
 */
#include "shell/page_host/guard.h"

#include "common/ascii.h"

namespace shell {

std::string loopback_authority(std::uint16_t port) {
    return "127.0.0.1:" + std::to_string(port);
}

std::string loopback_origin(std::uint16_t port) {
    return "http://" + loopback_authority(port);
}

bool host_is_ours(std::string_view host_header, std::uint16_t port) {
    return host_header == loopback_authority(port);
}

std::string key_to_hex(const BridgeKey& key) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(key.size() * 2);
    for (std::uint8_t b : key) {
        // High nibble first: byte 0xa7 gives "a7".
        out += digits[b >> 4];
        out += digits[b & 0x0f];
    }
    return out;
}

bool keys_equal(std::string_view presented, std::string_view expected) {
    // Only the lengths may end the compare early; an empty expected key matches nothing.
    if (presented.size() != expected.size() || expected.empty())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        diff |= static_cast<unsigned char>(presented[i] ^ expected[i]);
    }
    return diff == 0;
}

bool is_valid_page_id(std::string_view id) {
    if (id.size() < 8 || id.size() > 64)
        return false;
    for (char c : id) {
        if (!tolvane::is_ascii_alpha(c) && !tolvane::is_ascii_digit(c) && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

}  // namespace shell

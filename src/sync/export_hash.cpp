#include "sync/export_hash.h"

#include <bit>
#include <cstring>

namespace tolvane {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

std::uint64_t load_le64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    SipState(std::uint64_t k0, std::uint64_t k1)
        : v0(k0 ^ 0x736f6d6570736575ULL),
          v1(k1 ^ 0x646f72616e646f6dULL),
          v2(k0 ^ 0x6c7967656e657261ULL),
          v3(k1 ^ 0x7465646279746573ULL) {}

    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }

    void compress(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }

    std::uint64_t finish(std::uint64_t last_block) {
        compress(last_block);
        v2 ^= 0xff;
        round();
        round();
        round();
        return v0 ^ v1 ^ v2 ^ v3;
    }
};

// Hashes the bytes followed by an optional suffix byte without copying the bytes:
// only the final partial block is assembled by hand.
std::uint64_t siphash13_with_suffix(std::uint64_t k0, std::uint64_t k1, std::string_view bytes,
                                    const unsigned char* suffix) {
    SipState s(k0, k1);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t full = bytes.size() & ~static_cast<std::size_t>(7);
    for (std::size_t i = 0; i < full; i += 8)
        s.compress(load_le64(p + i));

    unsigned char tail[8] = {};
    std::size_t tail_len = bytes.size() - full;
    std::memcpy(tail, p + full, tail_len);
    const std::uint64_t total = bytes.size() + (suffix ? 1 : 0);
    if (suffix) {
        if (tail_len == 7) {
            tail[7] = *suffix;
            s.compress(load_le64(tail));
            std::memset(tail, 0, sizeof tail);
            tail_len = 0;
        } else {
            tail[tail_len++] = *suffix;
        }
    }
    return s.finish(load_le64(tail) | (total << 56));
}

}  // namespace

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
    return siphash13_with_suffix(k0, k1, bytes, nullptr);
}

std::uint64_t export_hash(std::string_view export_text) {
    static constexpr unsigned char terminator = 0xff;
    return siphash13_with_suffix(0, 0, export_text, &terminator);
}

}  // namespace tolvane

/*
 * Computes SipHash-1-3 incrementally: bytes gather into 8-byte little-endian blocks, each mixed
 * into four state words by one round, and finish runs the final block and three rounds on a copy.
 * ExportHasher wraps it with a zero key and a trailing 0xFF byte.
 */
#include "sync/export_hash.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tolvane {
namespace {

// Called only with shifts from 13 to 32, never 0, where x >> 64 would be undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

// Reads little-endian on every host, so the same bytes hash alike everywhere.
std::uint64_t load_le64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

// Holds references, so one round acts on the hasher's fields or on local copies.
struct SipRound {
    std::uint64_t &v0, &v1, &v2, &v3;

    void operator()() const {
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
};

}  // namespace

SipHash13::SipHash13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHash13::compress(std::uint64_t block) {
    v3_ ^= block;
    SipRound{v0_, v1_, v2_, v3_}();
    v0_ ^= block;
}

void SipHash13::update(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    total_ += n;
    // Tops up the partial block first; e.g. 5 pending plus 10 new bytes takes 3, compresses, and
    // leaves 7 pending with no whole block.
    if (pending_size_ > 0) {
        const std::size_t take = std::min(n, sizeof pending_ - pending_size_);
        std::memcpy(pending_ + pending_size_, p, take);
        pending_size_ += take;
        p += take;
        n -= take;
        if (pending_size_ < sizeof pending_)
            return;
        compress(load_le64(pending_));
        pending_size_ = 0;
    }
    // Whole blocks straight from the caller's bytes, in local copies of the
    // state so that they stay in registers.
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    const SipRound round{v0, v1, v2, v3};
    for (; n >= 8; p += 8, n -= 8) {
        const std::uint64_t m = load_le64(p);
        v3 ^= m;
        round();
        v0 ^= m;
    }
    v0_ = v0, v1_ = v1, v2_ = v2, v3_ = v3;
    std::memcpy(pending_, p, n);
    pending_size_ = n;
}

// Works on a copy, so updates may continue afterwards.
std::uint64_t SipHash13::finish() const {
    SipHash13 s = *this;
    unsigned char last[8] = {};
    std::memcpy(last, pending_, pending_size_);
    // Pending bytes are zero-padded, and only the length's low byte lands in the top byte: 13
    // bytes in total gives 5 pending, top byte 13.
    s.compress(load_le64(last) | (total_ << 56));
    s.v2_ ^= 0xff;
    const SipRound round{s.v0_, s.v1_, s.v2_, s.v3_};
    round();
    round();
    round();
    return s.v0_ ^ s.v1_ ^ s.v2_ ^ s.v3_;
}

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
    SipHash13 sip(k0, k1);
    sip.update(bytes);
    return sip.finish();
}

// Appends 0xFF to a copy, so more parts may still be fed.
std::uint64_t ExportHasher::finish() const {
    SipHash13 sip = sip_;
    sip.update("\xFF");
    return sip.finish();
}

std::uint64_t export_hash(std::string_view export_text) {
    ExportHasher hasher;
    hasher.update(export_text);
    return hasher.finish();
}

}  // namespace tolvane

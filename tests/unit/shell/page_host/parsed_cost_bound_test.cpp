// The budget's estimate against what the JSON reader really allocates. This
// executable replaces the global allocation functions to count live and peak
// bytes, so it is built on its own; under Wine it runs with the build's own
// standard library, whose growth rules are the ones that count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "json/json_reader.h"
#include "shell/page_host/body_budget.h"
#include "shell/page_host/bridge_call.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

// Each block carries its size in front, so that every form of delete can
// give it back; the header keeps the block aligned as operator new must.
constexpr std::size_t HEADER = alignof(std::max_align_t) > sizeof(std::size_t)
                                   ? alignof(std::max_align_t)
                                   : sizeof(std::size_t);

void* counted_alloc(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + HEADER));
    if (block == nullptr)
        return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    const std::size_t now = live_bytes += size;
    std::size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return block + HEADER;
}

void counted_free(void* p) noexcept {
    if (p == nullptr)
        return;
    auto* block = static_cast<unsigned char*>(p) - HEADER;
    live_bytes -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = counted_alloc(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted_alloc(size);
}
void operator delete(void* p) noexcept {
    counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    counted_free(p);
}

namespace {

// The most the reader holds at once for the body, the body included (it
// stays until the parse ends, as in the page host).
std::size_t parse_peak(const std::string& json) {
    const std::size_t before = live_bytes;
    std::size_t peak = 0;
    {
        peak_bytes = before;
        std::string body = json;
        auto parsed = tolvane::json::parse(body);
        EXPECT_TRUE(parsed) << parsed.error();
        peak = peak_bytes;
    }
    EXPECT_EQ(live_bytes, before) << "the parse kept memory";
    return peak - before;
}

std::string repeated(std::string_view open, std::string_view item, std::size_t count,
                     std::string_view close) {
    std::string out(open);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        out += item;
    }
    out += close;
    return out;
}

std::string nested(std::string_view open, std::string_view inner, std::string_view close,
                   int depth) {
    std::string out;
    for (int i = 0; i < depth; ++i)
        out += open;
    out += inner;
    for (int i = 0; i < depth; ++i)
        out += close;
    return out;
}

// A JSON string whose raw text (escapes as written) is `raw`.
std::string json_string(std::string_view raw) {
    std::string out = "\"";
    out += raw;
    out += '"';
    return out;
}

constexpr std::size_t MIB = 1024 * 1024;
const std::string PLAIN(MIB, 'a');

TEST(ParsedCostBound, EstimateHoldsWhatTheReaderAllocates) {
    const std::string long_with_newline = json_string(PLAIN + "\\n");
    const struct {
        const char* name;
        std::string json;
    } cases[] = {
        {"one long string, an escape at its end", long_with_newline},
        {"an escape after every long run",
         json_string(repeated("", std::string(4096, 'b') + "\\t", 256, ""))},
        {"unicode escapes after a long run", json_string(PLAIN + "\\u00e9\\ud83d\\ude00")},
        {"the bridge's shape", R"({"cmd":"x","args":{"text":)" + long_with_newline + "}}"},
        {"long keys, escapes at their ends",
         repeated("{", json_string(std::string(1000, 'k') + "\\\"") + ":1", 1025, "}")},
        {"members just past a power of two", repeated("{", R"("":0)", 65537, "}")},
        {"members at a power of two", repeated("{", R"("":0)", 65536, "}")},
        {"elements just past a power of two", repeated("[", "0", 65537, "]")},
        {"[0,0,...] of a megabyte", repeated("[", "0", MIB / 2, "]")},
        {"long numbers", repeated("[", "-12345678901234567890.5e-300", 4097, "]")},
        {"arrays of arrays past powers of two",
         repeated("[", repeated("[", "0", 17, "]"), 4097, "]")},
        {"objects in an array", repeated("[", R"({"a":1,"b":"two","c":[3]})", 8193, "]")},
        {"arrays nested to the limit", nested("[", "0", "]", tolvane::json::MAX_DEPTH)},
        {"objects nested to the limit",
         nested(R"({"k":)", long_with_newline, "}", tolvane::json::MAX_DEPTH)},
        {"nested arrays, each past a power of two",
         nested("[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,", "0", "]", tolvane::json::MAX_DEPTH)},
    };
    for (const auto& c : cases) {
        const std::size_t peak = parse_peak(c.json);
        const std::size_t estimate = shell::parsed_cost_estimate(c.json);
        EXPECT_LE(peak, estimate) << c.name << ": " << c.json.size() << " bytes of text";
    }
}

// The reader's own part: a long string is decoded into one reservation, so
// the peak is the body and one copy, whatever escapes follow.
TEST(ParsedCostBound, ALongStringIsHeldOnce) {
    const std::string json = json_string(PLAIN + "\\n\\\"\\u00e9");
    EXPECT_LE(parse_peak(json), 2 * json.size() + 64);
}

// A call's lease counts its arguments only once the body is parsed: whatever
// else the body held, beside the arguments or in their place, must be gone
// before the call goes its way with the lease.
TEST(ParsedCostBound, ACallKeepsNothingOfItsBodyButItsArguments) {
    const std::string pad = R"("pad":)" + json_string(PLAIN);
    const struct {
        const char* name;
        std::string json;
        std::size_t kept;  // what the call may hold, beyond its own small texts
    } cases[] = {
        {"no arguments", R"({"cmd":"x",)" + pad + "}", 0},
        {"null arguments", R"({"cmd":"x","args":null,)" + pad + "}", 0},
        {"arguments beside a large sibling", R"({"cmd":"x","args":{"t":"yy"},)" + pad + "}",
         sizeof(tolvane::json::Member)},
        {"large arguments", R"({"cmd":"x","args":{"t":)" + json_string(PLAIN) + "}}", MIB + 64},
    };
    shell::Route route;
    route.kind = shell::Route::Kind::Invoke;
    for (const auto& c : cases) {
        const std::size_t before = live_bytes;
        auto parsed = tolvane::json::parse(c.json);
        ASSERT_TRUE(parsed) << c.name;
        const auto call = shell::bridge_call_from_body(std::move(parsed).value(), route);
        ASSERT_TRUE(call) << c.name;
        // The request stays in scope, as it does where the page host makes the call.
        EXPECT_LE(live_bytes - before, c.kept + 1024)
            << c.name << ": the body's tree is still held";
    }
}

}  // namespace

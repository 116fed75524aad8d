/*
 * Computes the checksum with the processor's CRC instruction where SSE 4.2 is present and with a
 * 256-entry table elsewhere; both must give the same value, since the choice is made at run time.
 * The inner functions work on the raw state, which crc32c inverts on entry and exit. The table
 * version also builds the shift tables that join the hardware version's streams.
 */
#include "db/crc.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace db {

namespace {
std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        t[i] = c;
    }
    return t;
}

uint32_t software(const unsigned char* p, size_t n, uint32_t crc) {
    static const std::array<uint32_t, 256> table = makeTable();
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)
// Three streams at once hide the latency of the instruction. The sum of a stream is carried over
// the bytes that follow it by a linear map, the effect of that many zero bytes, kept in tables.
constexpr size_t kStream = 1360;   // bytes per stream; three fill most of an index page

struct Shift {
    std::array<std::array<uint32_t, 256>, 4> t{};
    Shift() {
        std::array<uint32_t, 32> column{};
        for (int bit = 0; bit < 32; ++bit) {
            static const unsigned char zeros[kStream] = {};
            // Over zero bytes the new state is linear in the old one, so 32 single-bit results are
            // enough to build any other by XOR.
            column[static_cast<size_t>(bit)] = software(zeros, kStream, uint32_t{1} << bit);
        }
        for (size_t j = 0; j < 4; ++j)
            for (uint32_t v = 0; v < 256; ++v) {
                uint32_t x = 0;
                for (int bit = 0; bit < 8; ++bit)
                    if (v & (1u << bit)) x ^= column[j * 8 + static_cast<size_t>(bit)];
                t[j][v] = x;
            }
    }
    uint32_t operator()(uint32_t c) const {
        return t[0][c & 0xFF] ^ t[1][(c >> 8) & 0xFF] ^ t[2][(c >> 16) & 0xFF] ^ t[3][c >> 24];
    }
};

__attribute__((target("sse4.2"))) uint32_t hardware(const unsigned char* p, size_t n, uint32_t crc) {
    uint64_t c = crc;
    if (n >= 3 * kStream) {
        static const Shift shift;
        while (n >= 3 * kStream) {
            uint64_t c1 = 0, c2 = 0;
            // kStream must stay a multiple of 8 (1360 is 170 steps), or the last load would cross
            // into the next stream.
            for (size_t i = 0; i < kStream; i += 8) {
                uint64_t v0, v1, v2;
                std::memcpy(&v0, p + i, 8);
                std::memcpy(&v1, p + kStream + i, 8);
                std::memcpy(&v2, p + 2 * kStream + i, 8);
                c = _mm_crc32_u64(c, v0);
                c1 = _mm_crc32_u64(c1, v1);
                c2 = _mm_crc32_u64(c2, v2);
            }
            // c1 and c2 started from zero, so the first state is moved over 1360 bytes, joined
            // with c1, moved over 1360 more and joined with c2.
            c = shift(shift(static_cast<uint32_t>(c)) ^ static_cast<uint32_t>(c1)) ^ static_cast<uint32_t>(c2);
            p += 3 * kStream;
            n -= 3 * kStream;
        }
    }
    while (n >= 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        c = _mm_crc32_u64(c, v);
        p += 8;
        n -= 8;
    }
    auto c32 = static_cast<uint32_t>(c);
    while (n--) c32 = _mm_crc32_u8(c32, *p++);
    return c32;
}
#endif
}  // namespace

uint32_t crc32c(const void* data, size_t n, uint32_t crc) {
    auto* p = static_cast<const unsigned char*>(data);
    // This undoes the inversion of an earlier result, so passing the sum of A as crc with buffer B
    // gives the sum of A followed by B.
    crc = ~crc;
#if defined(__x86_64__)
    static const bool hw = __builtin_cpu_supports("sse4.2");
    crc = hw ? hardware(p, n, crc) : software(p, n, crc);
#else
    crc = software(p, n, crc);
#endif
    return ~crc;
}

}  // namespace db

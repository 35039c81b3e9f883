/*
 * Produces 32-bit pseudorandom outputs with the SFMT recurrence over N 128-bit words, stored as
 * N32 32-bit lanes. seed32 fills every lane from the seed, sets idx to N32 and lets certifyPeriod
 * flip one bit if the parity check fails. next32 hands out lanes in order and calls generateAll to
 * rewrite the whole block in place each time idx reaches N32. generateAll mixes each word with the
 * word POS1 places ahead and the two words written just before it.
 */
#include "sfmt/sfmt.hpp"

namespace {

// 128-bit shifts by whole bytes over four little-endian 32-bit lanes.
inline void lshift128(uint32_t out[4], const uint32_t in[4], int bytes) {
    uint64_t th = (uint64_t(in[3]) << 32) | in[2];
    uint64_t tl = (uint64_t(in[1]) << 32) | in[0];
    uint64_t oh = th << (bytes * 8);
    uint64_t ol = tl << (bytes * 8);
    // The top bits of the low half carry into the high half; bytes must be 1 to 7, since 0 would
    // shift a 64-bit value by 64.
    oh |= tl >> (64 - bytes * 8);
    out[1] = uint32_t(ol >> 32);
    out[0] = uint32_t(ol);
    out[3] = uint32_t(oh >> 32);
    out[2] = uint32_t(oh);
}

inline void rshift128(uint32_t out[4], const uint32_t in[4], int bytes) {
    uint64_t th = (uint64_t(in[3]) << 32) | in[2];
    uint64_t tl = (uint64_t(in[1]) << 32) | in[0];
    uint64_t oh = th >> (bytes * 8);
    uint64_t ol = tl >> (bytes * 8);
    // The low bits of the high half carry into the low half; the same 1 to 7 byte range holds.
    ol |= th << (64 - bytes * 8);
    out[1] = uint32_t(ol >> 32);
    out[0] = uint32_t(ol);
    out[3] = uint32_t(oh >> 32);
    out[2] = uint32_t(oh);
}

inline void recursion(uint32_t r[4], const uint32_t a[4], const uint32_t b[4], const uint32_t c[4],
                      const uint32_t d[4]) {
    uint32_t x[4], y[4];
    lshift128(x, a, Sfmt19937::SL2);
    rshift128(y, c, Sfmt19937::SR2);
    // x and y shift across all 128 bits, while b's right shift by SR1 and d's left shift by SL1
    // stay within each 32-bit lane.
    for (int i = 0; i < 4; ++i)
        r[i] = a[i] ^ x[i] ^ ((b[i] >> Sfmt19937::SR1) & Sfmt19937::MSK[i]) ^ y[i] ^ (d[i] << Sfmt19937::SL1);
}

}  // namespace

void Sfmt19937::seed32(uint32_t seed) {
    st[0] = seed;
    // Arithmetic wraps modulo 2^32; seed 0 gives st[1] = 1812433253 * 0 + 1 = 1.
    for (int i = 1; i < N32; ++i) st[i] = 1812433253U * (st[i - 1] ^ (st[i - 1] >> 30)) + uint32_t(i);
    // With idx at N32 the first next32 regenerates the block, so the seeded lanes themselves are
    // never returned.
    idx = N32;
    certifyPeriod();
}

void Sfmt19937::certifyPeriod() {
    uint32_t inner = 0;
    for (int i = 0; i < 4; ++i) inner ^= st[i] & PARITY[i];
    // Folding by 16, 8, 4, 2 and 1 leaves the parity of all 32 bits in bit 0; odd parity needs no
    // change.
    for (int i = 16; i > 0; i >>= 1) inner ^= inner >> i;
    if (inner & 1) return;
    // Flip the lowest parity bit so that the period is the full one.
    for (int i = 0; i < 4; ++i) {
        // Flips the lowest set bit of the first nonzero PARITY lane, which is bit 0 of st[0] with
        // these constants.
        uint32_t work = 1;
        for (int j = 0; j < 32; ++j, work <<= 1) {
            if (work & PARITY[i]) {
                st[i] ^= work;
                return;
            }
        }
    }
}

void Sfmt19937::generateAll() {
    // r1 and r2 start at the last two words of the previous block, so the recurrence carries on
    // across blocks.
    const uint32_t* r1 = &st[(N - 2) * 4];
    const uint32_t* r2 = &st[(N - 1) * 4];
    int i = 0;
    // Until i reaches N - POS1, the word POS1 ahead still holds the previous block; later it wraps
    // to words already rewritten.
    for (; i < N - POS1; ++i) {
        recursion(&st[i * 4], &st[i * 4], &st[(i + POS1) * 4], r1, r2);
        r1 = r2;
        r2 = &st[i * 4];
    }
    for (; i < N; ++i) {
        recursion(&st[i * 4], &st[i * 4], &st[(i + POS1 - N) * 4], r1, r2);
        r1 = r2;
        r2 = &st[i * 4];
    }
}

uint32_t Sfmt19937::next32() {
    if (idx >= N32) {
        generateAll();
        idx = 0;
    }
    return st[idx++];
}

#pragma once

#include <cstdint>

// SIMD-oriented Fast Mersenne Twister, period 2^19937 - 1, in plain C++:
// seeding from one 32-bit integer, whole-block generation and 32-bit
// outputs in order.
class Sfmt19937 {
public:
    static constexpr int MEXP = 19937;
    static constexpr int N = MEXP / 128 + 1;  // 128-bit words per block
    static constexpr int N32 = N * 4;         // 32-bit outputs per block
    static constexpr int POS1 = 122;
    static constexpr int SL1 = 18;
    static constexpr int SL2 = 1;  // bytes
    static constexpr int SR1 = 11;
    static constexpr int SR2 = 1;  // bytes
    static constexpr uint32_t MSK[4] = {0xdfffffefU, 0xddfecb7fU, 0xbffaffffU, 0xbffffff6U};
    static constexpr uint32_t PARITY[4] = {0x00000001U, 0x00000000U, 0x00000000U, 0x13c9e684U};
    static constexpr const char* IDSTR = "SFMT-19937:122-18-1-11-1:dfffffef-ddfecb7f-bffaffff-bffffff6";

    explicit Sfmt19937(uint32_t seed = 5489U) { seed32(seed); }

    void seed32(uint32_t seed);
    uint32_t next32();

    // Index of the next output within the block (N32 = a new block is due).
    int index() const { return idx; }
    const uint32_t* state() const { return st; }

private:
    uint32_t st[N32];
    int idx = N32;

    void certifyPeriod();
    void generateAll();
};

/*
 * Tests the SFMT-19937 generator and the Random front end that hands out its outputs. The Sfmt
 * tests pin the generator's constants and its reference outputs for seed 1234, its refill of a
 * 624-word block, and the parity left by seeding. The Random tests check the reductions to integer
 * and real ranges, the out_of_range errors for empty ranges, and that the static seed and every
 * Random object share one generator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <stdexcept>

#include "sfmt/random.hpp"
#include "sfmt/sfmt.hpp"

namespace {

TEST(Sfmt, Parameters) {
    EXPECT_STREQ(Sfmt19937::IDSTR, "SFMT-19937:122-18-1-11-1:dfffffef-ddfecb7f-bffaffff-bffffff6");
    EXPECT_EQ(Sfmt19937::PARITY[0], 0x00000001U);
    EXPECT_EQ(Sfmt19937::PARITY[1], 0x00000000U);
    EXPECT_EQ(Sfmt19937::PARITY[2], 0x00000000U);
    EXPECT_EQ(Sfmt19937::PARITY[3], 0x13c9e684U);
    EXPECT_EQ(Sfmt19937::N32, 624);
}

TEST(Sfmt, ReferenceSequenceForSeed1234) {
    const uint32_t expected[] = {3440181298U, 1564997079U, 1510669302U, 2930277156U, 1452439940U,
                                 3796268453U, 423124208U,  2143818589U, 3827219408U, 2987036003U};
    Sfmt19937 g(1234);
    for (uint32_t e : expected) EXPECT_EQ(g.next32(), e);

    // The front end hands out the same outputs.
    Random::seed(1234);
    for (uint32_t e : expected) EXPECT_EQ(Random::next32(), e);
}

// A new generator starts at index 624, so its first draw fills a block. Output i of a block is
// state()[i]. After 624 draws the index is back at 624, and draw 625 makes a new block and leaves
// the index at 1.
TEST(Sfmt, Output625ComesFromANewBlock) {
    Sfmt19937 g(1234);
    EXPECT_EQ(g.index(), 624);  // the first output generates a block
    uint32_t first = g.next32();
    uint32_t block[624];
    std::memcpy(block, g.state(), sizeof block);
    EXPECT_EQ(block[0], first);
    for (int i = 1; i < 624; ++i) ASSERT_EQ(g.next32(), block[i]) << i;
    EXPECT_EQ(g.index(), 624);
    uint32_t next = g.next32();
    EXPECT_EQ(g.index(), 1);
    EXPECT_EQ(next, g.state()[0]);
    EXPECT_NE(std::memcmp(block, g.state(), sizeof block), 0);
}

TEST(Sfmt, PeriodCertificationKeepsParity) {
    // After seeding, the parity of the masked first words is odd for any seed.
    for (uint32_t seed : {0U, 1U, 1234U, 4357U, 0xffffffffU}) {
        Sfmt19937 g(seed);
        uint32_t inner = 0;
        // The seeded first four words are masked by PARITY and folded together with XOR. An odd
        // number of set bits in the result must hold for each seed, including 0 and 0xffffffff.
        for (int i = 0; i < 4; ++i) inner ^= g.state()[i] & Sfmt19937::PARITY[i];
        EXPECT_EQ(__builtin_popcount(inner) & 1, 1) << seed;
    }
}

TEST(Random, Reductions) {
    const uint32_t firstTwo[] = {3440181298U, 1564997079U};
    Random r;
    Random::seed(1234);
    // get(n) reduces one output modulo n, so 3440181298 % 1000 gives 298. get() divides by
    // 4294967295, so 1.0 itself can come out.
    EXPECT_EQ(r.get(1000), int(firstTwo[0] % 1000));
    EXPECT_DOUBLE_EQ(r.get(), firstTwo[1] / 4294967295.0);

    Random::seed(99);
    std::set<int> ints;
    for (int i = 0; i < 2000; ++i) {
        // A bound of 1 leaves 0 as the only result.
        EXPECT_EQ(r.get(1), 0);
        double d = r.get(15.0, 45.0);
        EXPECT_GE(d, 15.0);
        EXPECT_LE(d, 45.0);
        double u = r.get();
        EXPECT_GE(u, 0.0);
        EXPECT_LE(u, 1.0);
        double b = r.get(3.0);
        EXPECT_GE(b, 0.0);
        EXPECT_LE(b, 3.0);
        int k = r.get(-2, 2);
        EXPECT_GE(k, -2);
        EXPECT_LE(k, 2);
        ints.insert(k);
    }
    // get(lo, hi) includes both bounds, so 2000 draws from -2..2 must reach all five values.
    EXPECT_EQ(ints, (std::set<int>{-2, -1, 0, 1, 2})) << "both ends come out";
}

TEST(Random, NonPositiveRangeIsAnError) {
    Random r;
    // The smallest int is included so that formatting the message cannot overflow on negation.
    for (int n : {0, -1, -2147483647 - 1}) {
        try {
            r.get(n);
            FAIL() << n;
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(e.what(), "a random number below " + std::to_string(n) + ": the bound must be positive");
        }
    }
    EXPECT_THROW(r.get(3, 2), std::out_of_range);
    // A range of one value gives that value, even at the smallest int.
    EXPECT_EQ(r.get(-2147483647 - 1, -2147483647 - 1), -2147483647 - 1);
}

TEST(Random, InstanceIsShared) {
    EXPECT_EQ(&Random::instance(), &Random::instance());
    Random::seed(1234);
    Random::instance();  // made earlier or now; either way seeded once
    Random::seed(1234);
    // Reseeding after instance() restarts the shared sequence, so its first output comes back:
    // 3440181298 % 2147483647 = 1292697651.
    EXPECT_EQ(Random::instance().get(2147483647), int(3440181298U % 2147483647U));
}

}  // namespace

/*
 * Checks that BCD splits an int into decimal digits, least significant first with the sign
 * dropped, fills the unused slots up to 12 with zeros, and that assigning a new int refills it
 * completely.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "zarv/digit.hpp"

namespace {

TEST(BCD, Digits) {
    struct {
        int value;
        std::vector<int> digits;  // least significant first
    } cases[] = {
        {0, {0}},
        {7, {7}},
        {-45, {5, 4}},
        {10, {0, 1}},
        {2147483647, {7, 4, 6, 3, 8, 4, 7, 4, 1, 2}},
        {INT_MIN, {8, 4, 6, 3, 8, 4, 7, 4, 1, 2}},
        {-1000000000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (auto& c : cases) {
        BCD b(c.value);
        ASSERT_EQ(b.length, c.digits.size()) << c.value;
        for (size_t i = 0; i < c.digits.size(); ++i) EXPECT_EQ(b.data[i], c.digits[i]) << c.value << " @" << i;
        for (size_t i = c.digits.size(); i < 12; ++i) EXPECT_EQ(b.data[i], 0) << c.value << " @" << i;
    }
}

TEST(BCD, Refill) {
    BCD b(98765);
    b = 3;
    EXPECT_EQ(b.length, 1u);
    EXPECT_EQ(b.data[0], 3);
    // INT_MIN has no positive int counterpart, yet it still gives ten digits, the highest being 2.
    b = INT_MIN;
    EXPECT_EQ(b.length, 10u);
    EXPECT_EQ(b.data[9], 2);
}

}  // namespace

// The state shared by every handle: made by the first acquire, gone with the
// last holder, never made by current().
#include <gtest/gtest.h>

#include <stdexcept>

#include "vx/core/shared_state.hpp"

namespace {

// live counts existing instances, so the tests can see when the shared state is created and
// destroyed.
struct Counted {
    static int live;
    explicit Counted(int v = 0) : value(v) { ++live; }
    ~Counted() { --live; }
    int value;
};
int Counted::live = 0;

TEST(SharedState, AcquireSharesCurrentNeverCreates) {
    EXPECT_FALSE(VxSharedState<Counted>::current());
    EXPECT_EQ(Counted::live, 0) << "current() made one";
    {
        auto a = VxSharedState<Counted>::acquire(7);
        // While a state exists, acquire hands it out and ignores the argument 8; only the first
        // acquire constructs.
        auto b = VxSharedState<Counted>::acquire(8);
        EXPECT_EQ(a, b);
        EXPECT_EQ(b->value, 7) << "the live state is handed out, not a new one";
        EXPECT_EQ(VxSharedState<Counted>::current(), a);
        EXPECT_EQ(Counted::live, 1);
    }
    EXPECT_EQ(Counted::live, 0) << "the last holder destroys it";
    EXPECT_FALSE(VxSharedState<Counted>::current());
    EXPECT_EQ(VxSharedState<Counted>::acquire(9)->value, 9) << "made anew after";
}

struct Failing {
    Failing() { throw std::runtime_error("no device"); }
};

TEST(SharedState, FailedCreationLeavesNothing) {
    // The constructor's exception passes out of acquire and leaves no state for current() to
    // return.
    EXPECT_THROW(VxSharedState<Failing>::acquire(), std::runtime_error);
    EXPECT_FALSE(VxSharedState<Failing>::current());
}

}  // namespace

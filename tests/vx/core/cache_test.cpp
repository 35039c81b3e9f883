/*
 * Tests the resource cache, the sorted associative containers VxAA and VxGAA, and the aligned
 * allocator. The cache keeps entries by path and hands out the live object while anyone holds it;
 * once every holder lets go, the next load builds anew. The builds counter shows which of the two
 * happened.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "vx/core/aa.hpp"
#include "vx/core/alignment_allocator.hpp"
#include "vx/core/resource.hpp"

namespace {

struct Asset : VxResource {
    int id;
    explicit Asset(int i) : id(i) {}
};
struct Other : VxResource {};

int builds = 0;
// Each time the factory runs, builds goes up and becomes the new Asset's id, so builds tells
// whether VxCache_load reused an entry.
std::shared_ptr<Asset> load(const char* path) {
    return VxCache_load<Asset>(path, [] { return std::make_shared<Asset>(++builds); });
}

TEST(Cache, SharesWhileHeldAndReloadsAfterRelease) {
    VxCache_clear();
    builds = 0;
    auto a = load("$LIB/a.qdm");
    auto b = load("$LIB/a.qdm");
    EXPECT_EQ(a, b);
    EXPECT_EQ(builds, 1);
    a.reset();
    b.reset();
    // With both holders gone the entry is not found, so the cache alone does not keep an object
    // alive.
    EXPECT_EQ(VxCache_get("$LIB/a.qdm"), nullptr);
    auto c = load("$LIB/a.qdm");
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(VxCache_size(), 1u);

    // Clear forgets the entry; the live object stays with its owner.
    VxCache_clear();
    EXPECT_EQ(VxCache_get("$LIB/a.qdm"), nullptr);
    auto d = load("$LIB/a.qdm");
    EXPECT_NE(c, d);
    EXPECT_EQ(c->id, 2);

    // Another class under the same path is replaced by the new asset.
    std::shared_ptr<VxResource> other = std::make_shared<Other>();
    // load finds an object of another class under this path, builds an Asset, and the Asset takes
    // that slot.
    VxCache_add("$LIB/o", other);
    auto e = load("$LIB/o");
    EXPECT_EQ(std::dynamic_pointer_cast<Asset>(VxCache_get("$LIB/o")), e);
    VxCache_clear();
}

TEST(VxAA, KeepsKeyOrderAndReplaces) {
    VxAA<int> t;
    // Keys come back in sorted order whatever the insertion order, and adding an existing key
    // replaces its value.
    t.add("b", 1).add("a", 2).add("c", 3).add("a", 4);
    std::vector<std::string> keys;
    for (auto& i : t) keys.push_back(i.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(*t["a"], 4);
    EXPECT_EQ(t["d"], nullptr);

    VxAA<int> u;
    // The order is by byte value: upper-case B before the lower-case keys, a before ab, and the
    // byte 0xff last.
    u.add("ab", 1).add("a", 2).add("B", 3).add("\xff", 4).add("b", 5);
    keys.clear();
    for (auto& i : u) keys.push_back(i.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "b", "\xff"}));
    for (auto& k : keys) EXPECT_NE(u[k.c_str()], nullptr) << k;
    EXPECT_EQ(u["A"], nullptr);
    EXPECT_EQ(VxAA<int>()["x"], nullptr);
}

TEST(VxGAA, ExtremeKeysAreFound) {
    VxGAA<int, int> t;
    // Keys at both ends of the int range must still be found and sort to the ends of items; k/2
    // rounds toward zero, so -1 stores 0.
    const int keys[] = {0, INT_MAX, -1, INT_MIN, 5, INT_MAX - 1, INT_MIN + 1};
    for (int k : keys) t.add(k, k / 2);
    for (int k : keys) {
        ASSERT_NE(t[k], nullptr) << k;
        EXPECT_EQ(*t[k], k / 2);
    }
    EXPECT_EQ(t[7], nullptr);
    EXPECT_EQ(t.items.front().key, INT_MIN);
    EXPECT_EQ(t.items.back().key, INT_MAX);
    // Removing an absent key leaves all 7 entries.
    t.remove(12345);
    EXPECT_EQ(t.size(), 7u);
    t.remove(INT_MIN);
    EXPECT_EQ(t[INT_MIN], nullptr);
    EXPECT_EQ(t.items.front().key, INT_MIN + 1);
}

TEST(AlignmentAllocator, Aligns) {
    std::vector<double, AlignmentAllocator<double, 16>> v;
    // The 33 push_backs force several reallocations, and every new buffer must start on a 16-byte
    // boundary.
    for (int i = 0; i < 33; ++i) {
        v.push_back(i);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % 16, 0u);
    }
}

}  // namespace

// A test that starts and ends with an empty resource cache, with a folder
// of its own for the files it loads.
#pragma once

#include <gtest/gtest.h>

#include "support/tempdir.hpp"
#include "vx/core/resource.hpp"

namespace testsupport {

class CacheTest : public ::testing::Test {
protected:
    void SetUp() override { VxCache_clear(); }
    void TearDown() override { VxCache_clear(); }
    TempDir dir;
};

}  // namespace testsupport

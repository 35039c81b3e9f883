#pragma once

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "support/physics_mesh.hpp"
#include "vx/physics/world.hpp"

// Collision groups as the game uses them.
enum : std::uint16_t { TERRAIN = 1, PLAYER = 2, ENEMY = 4, ITEM = 8 };

// Counts the world's internal substeps.
struct StepCounter : btActionInterface {
    int steps = 0;
    void updateAction(btCollisionWorld*, btScalar) override { ++steps; }
    void debugDraw(btIDebugDraw*) override {}
};

inline void substeps(VxDynamicsWorld& world, int n) {
    for (int i = 0; i < n; ++i) world.update(1.0 / 60.0);
}

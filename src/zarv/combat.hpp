#pragma once

#include <cstdint>
#include <memory>

#include "vx/math/fraction.hpp"

class AnimatorFactory;

// Damage points of one type with a multiplier.
struct Damage {
    enum Type : int32_t { STANDARD = 0, TOTAL = 1 };

    int32_t point = 0;
    Type type = STANDARD;
    Fraction ratio{1, 1};

    Damage() = default;
    explicit Damage(const Fraction& r) : ratio(r) {}
};

// What an attacker tells its receivers about a hit.
struct AttackResult {
    std::shared_ptr<AnimatorFactory> pool;  // makes the hit-effect node
    double pause = 0.0;                     // hit-stop frames
    double angle = 0.0;                     // radians added to the hit direction
    double velocity = 1.0;                  // knock-back speed
    Damage damage;

    AttackResult() = default;
    AttackResult(const std::shared_ptr<AnimatorFactory>& p, double ps, double a, double v,
                 const Fraction& ratio)
        : pool(p), pause(ps), angle(a), velocity(v), damage(ratio) {}
};

struct Resist {
    int32_t point = 0;    // subtracted from the damage
    Fraction ratio{1, 1};  // applied to the damage
};

struct ReceiveParameter {
    Resist resist[Damage::TOTAL];  // indexed by damage type
    int32_t life = 0;              // current life
};

struct CharacterStatus {
    enum Skills : int32_t { SKILL_DRAIN = 0, SKILL_CURE_GUARD = 1, SKILL_CRITICAL = 2, SKILL_TOTAL = 3 };

    ReceiveParameter receive;
    Damage attack;
    int32_t maxOfLife = 0;
    int32_t skills[SKILL_TOTAL] = {0, 0, 0};
};

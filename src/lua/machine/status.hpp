// Characters that can be hurt: the damage formula, and the named and player
// machines that carry a character status, guard windows and an armor gauge
// and take local and remote hits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lua/machine/machine.hpp"
#include "zarv/combat.hpp"

struct AttackMailContent;

namespace libmachine {

// The damage `attack` deals through `resist` (and a guard window's factor):
// the point beyond the resist point (at least 0) times the product of the
// ratios, reduced, rounded up; computed wide and clamped to 32 bits. A
// product with denominator 0 deals 0.
int32_t calcDamage(const AttackResult& attack, const Resist& resist, const Fraction& guard = Fraction(1, 1));

// The damage of a critical hit by an attacker with critical skill k: at
// laps <= 0 twice the attack's own damage, whatever the resist; from lap 1
// on the normal damage plus 7k times the attack's ratio, rounded up.
int32_t criticalDamage(const AttackResult& attack, const Resist& resist, int32_t k, int32_t laps);

// A character: name, id, knock-back and knock-out animations, guard windows
// tied to animations, an armor gauge and a character status, with the
// hit-stop of Pauser<Machine>.
class NamedMachine : public Pauser<Machine> {
public:
    // A guard window: during animation `index`, at clock times [head, tail),
    // a hit's resist ratio is multiplied by `ratio`; `safe` (when >= 0) is
    // the safe time the hit gives; the counter animation (index >= 0) starts.
    struct Item {
        int32_t index = 0;
        struct {
            double head, tail, safe;
        } time{0.0, 0.0, -1.0};
        Fraction ratio{1, 1};
        struct {
            double time;
            int32_t index;
        } counter{0.0, -1};
    };
    struct Armor {
        int32_t current = 0;
        int32_t max = 0;
    };

    NamedMachine(const CharacterStatus& s, std::string n, int32_t i, int32_t knockBack, int32_t knockOut,
                 std::vector<Item> guards);
    ~NamedMachine() override;

    const CharacterStatus* getCharacterStatus() const override { return &status; }
    ExecuteResult execute(const Event& event) override;
    const char* getName() const override { return name.c_str(); }
    int getID() const override { return id; }

    // The guard window that catches a hit at this clock item, or null.
    const Item* getCurrentItem(const Timer::Item& item) const;
    void setArmor(int32_t n) { armor.current = armor.max = n; }
    const Armor& getArmor() const { return armor; }
    CharacterStatus& getStatus() { return status; }

protected:
    // A local hit: guard, critical, damage, effects, replies, knock-back,
    // animation, then the command with the outcome.
    ExecuteResult onReceive(const Event& event);
    // A hit applied from an attack mail: damage, effects, knock-back,
    // animation and hit-stop only.
    ExecuteResult onRemoteReceive(const AttackMailContent& hit);

private:
    std::string name;
    int32_t id;
    int32_t knockback;
    int32_t ko;
    std::vector<Item> items;
    Armor armor;
    CharacterStatus status;
};

// A player character: a safe time after every hit (blinking while it runs)
// and the drain skill.
class PlayerMachine : public NamedMachine {
public:
    using NamedMachine::NamedMachine;

    ExecuteResult execute(const Event& event) override;
    const double* getSafeTimePointer() const override { return &safetime; }
    double getDrainPoint() const { return drainPoint; }

private:
    // Heals by a share of the damage this player's attack dealt.
    void drainLife(const Event& event);

    double safetime = 0.0;
    double drainPoint = 0.0;  // fraction of a life point carried forward
};

}  // namespace libmachine

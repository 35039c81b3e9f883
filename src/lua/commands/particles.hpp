// Particle effects: what the smoke effect shares with the particle makers.
#pragma once

#include <memory>

#include "lua/commands/commands.hpp"
#include "vx/model/displaylist.hpp"
#include "zarv/particle.hpp"

namespace libcommands {

// The values a particle run is made from; every mesh made from them has a
// clock of its own and shares the list and the curves.
struct ParticleSource {
    VxDisplayList dl;
    int n = 0;
    double interval = 0.0;
    double life = 0.0;
    std::shared_ptr<ParticleVector3d> position;
    std::shared_ptr<ParticleAngle> angle;
    std::shared_ptr<ParticleVector3d> scale;
    std::shared_ptr<ParticleColor> color;

    std::shared_ptr<ParticleMesh> makeMesh() const;
};

// Reads the four curves from arguments first .. first + 3: position,
// angle, scale, colour.
void readCurves(lua_State* L, int first, ParticleSource& source);

// An effect node over a new mesh of the source, upright at its position
// and angle, running its own clock from ENTER and ending itself (DONE) at
// the update in which the last particle dies. Queued in VxGLL_ALPHA when
// `alpha` is set, else in VxGLL_MIDDLE.
NodePtr newParticleNode(const ParticleSource& source, bool alpha);

}  // namespace libcommands

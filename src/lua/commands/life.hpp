// A command that ends its node once `life` frames have passed since its
// last ENTER: the time terminator, and the base of lives elsewhere.
#pragma once

#include "zarv/animator.hpp"

namespace libcommands {

class LifeCommand : public Command {
public:
    explicit LifeCommand(double l) : life(l) {}

    // ENTER: time 0. UPDATE: time += td, DONE once time >= life.
    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        if (event.type == Event::ENTER) {
            time = 0.0;
        } else if (event.type == Event::UPDATE) {
            time += event.update.td;
            if (time >= life) return DONE;
        }
        return CONTINUE;
    }

    double life;
    double time = 0.0;
};

}  // namespace libcommands

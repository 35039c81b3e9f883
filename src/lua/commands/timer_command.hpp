// A command that measures a time others read (the base of the charge
// timers that special moves read as a strength).
#pragma once

#include "zarv/animator.hpp"

namespace libcommands {

class TimerCommand : public Command {
public:
    double getTime() const { return time; }

protected:
    double time = 0.0;
};

}  // namespace libcommands

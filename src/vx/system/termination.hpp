// Termination requests (SIGTERM, SIGINT) as a flag the game loop reads, so
// a request at any moment ends the game the way closing its window does.
#pragma once

#include <signal.h>

// Catches SIGTERM and SIGINT from now on; a signal the process was started
// ignoring (SIGINT in a background job) stays ignored. Call it first thing:
// SDL then leaves its own handlers out, which only turn a signal into a quit
// event that start-up work can still drop.
void VxTermination_catch();

// Whether a termination was requested since VxTermination_catch.
bool VxTermination_requested();

// While it lives, SIGTERM and SIGINT wait in this thread (a request made
// meanwhile is taken when it goes): SDL swaps the handlers for a moment
// while it starts and ends.
class VxTerminationHold {
public:
    VxTerminationHold();
    ~VxTerminationHold();
    VxTerminationHold(const VxTerminationHold&) = delete;
    VxTerminationHold& operator=(const VxTerminationHold&) = delete;

private:
    sigset_t old;
};

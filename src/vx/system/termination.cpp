// Termination requests as a flag.
#include "vx/system/termination.hpp"

#include <atomic>
#include <initializer_list>

namespace {

// Set from the handler, which may run on any thread that does not block the
// signal.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set inside a signal handler");

// Storing the lock-free flag is the only thing the handler does.
void onTermination(int) { requested.store(true); }

sigset_t terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

void VxTermination_catch() {
    for (int sig : {SIGTERM, SIGINT}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0) continue;
        // Only a signal still at its default action gets the handler; one that is ignored or
        // already has a handler of any kind is left as it is.
        if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = onTermination;
        sigemptyset(&action.sa_mask);
        // With SA_RESTART, system calls that the signal interrupts resume instead of failing with
        // EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(sig, &action, nullptr);
    }
}

bool VxTermination_requested() { return requested.load(); }

// Blocks both signals in this thread only and saves its previous mask; the destructor puts back
// exactly that mask, so a signal that arrived meanwhile is delivered then.
VxTerminationHold::VxTerminationHold() {
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, &old);
}

VxTerminationHold::~VxTerminationHold() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }

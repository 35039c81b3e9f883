// How the relay server tells the game it starts for the host that it could
// not start itself: its error, in this variable of the game's environment.
#pragma once

constexpr const char* RELAY_FAILURE_VARIABLE = "ZARVIK_RELAY_FAILURE";

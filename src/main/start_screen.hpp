// What the game shows on its window before it draws anything of its own:
// the wait for the relay server, and a start that cannot reach it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "main/command_line.hpp"

class TCPClient;
class VxGameLoop;

// How long a start failure stays on the window unless a key or a mouse
// button is pressed first.
constexpr uint32_t START_FAILURE_SHOWN_MS = 8000;

// A start failure already written to the error stream and shown: the game
// ends with -1 and says nothing more.
struct StartFailureTold {};

// Connects to the relay server, looking at the window meanwhile (after a
// moment the window and its caption say where it connects). The window's
// close, Esc or a termination request give the wait up: null, with the loop
// ended. A connection that cannot be made, or the error of a relay server
// that could not start (RELAY_FAILURE_VARIABLE, set by the relay server in
// the environment of the game it starts: no connect then), is written to
// the error stream and shown on the window (in the caption too) for
// START_FAILURE_SHOWN_MS or until a key, a mouse button, the close or a
// termination request; then StartFailureTold is thrown.
std::shared_ptr<TCPClient> connectToRelay(VxGameLoop& loop, const NetworkArguments& net);

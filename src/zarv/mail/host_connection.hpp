// How the relay server hands its host's game the connection it has made
// for it (see TCPClient::inherited).
#pragma once

// The environment variable that names the game's descriptor of it.
constexpr const char* HOST_CONNECTION_VARIABLE = "ZARVIK_HOST_CONNECTION";

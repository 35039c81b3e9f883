#pragma once

#include <string>

// The host's game: the program named like this executable without its
// "-server" suffix, in the same folder. Empty when the name has no such
// suffix.
std::string hostGamePath(const std::string& selfPath);

// Starts the game with {game, handleName, port, "127.0.0.1"} through
// VxProcess_start, handing it the descriptor `connection` (named by
// HOST_CONNECTION_VARIABLE). Never waits for it. Returns 0 or the error
// number.
int startHostGame(const std::string& game, const std::string& handleName, const std::string& port, int connection);

// Starts the game as above, without a connection, to say the relay
// server's own start failure (the error, in RELAY_FAILURE_VARIABLE of its
// environment): it shows it and ends without connecting. Never waits;
// nothing is said when the game cannot be started.
void startHostGameToSay(const std::string& game, const std::string& handleName, const std::string& port,
                        const std::string& error);

#pragma once

#include <string>
#include <vector>

// The game: settings, then restart cycles until one ends without a restart
// request. Returns the exit code: 0, or -1 after an error, whose message and
// a line end go to the error stream.
int shellMain(const std::vector<std::string>& args);

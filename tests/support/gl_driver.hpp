#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The path of Mesa's software driver on this machine, or "" when none of
// the known library layouts holds it.
std::string glDriverPath();

// Keeps Mesa's software driver loaded for the whole process, so that what
// it keeps at exit stays reachable (and its frames symbolised) instead of
// showing up as leaks from an unloaded module once SDL closes the window.
// Call before the first window opens; harmless when the driver is missing.
void keepGLDriverLoaded();

// The program started through env with the driver preloaded, so that there
// too it stays loaded to the end and what it keeps is attributed to it (and
// suppressed); only the env prefix is added when the driver is missing.
std::vector<std::string> withDriver(std::vector<std::string> argv);

}  // namespace testsupport

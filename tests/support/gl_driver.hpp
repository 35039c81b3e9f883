#pragma once

namespace testsupport {

// Keeps Mesa's software driver loaded for the whole process, so that what
// it keeps at exit stays reachable (and its frames symbolised) instead of
// showing up as leaks from an unloaded module once SDL closes the window.
// Call before the first window opens; harmless when the driver is missing.
void keepGLDriverLoaded();

}  // namespace testsupport

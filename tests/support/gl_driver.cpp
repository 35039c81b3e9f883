#include "support/gl_driver.hpp"

#include <dlfcn.h>

namespace testsupport {

void keepGLDriverLoaded() {
    static bool done = false;
    if (done) return;
    done = true;
    const char* candidates[] = {
        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib/dri/swrast_dri.so",
    };
    for (const char* path : candidates) {
        // Deliberately never closed.
        if (dlopen(path, RTLD_NOW | RTLD_NODELETE)) return;
    }
}

}  // namespace testsupport

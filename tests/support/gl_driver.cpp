/*
 * Finds Mesa's software OpenGL driver at one of a few library paths and uses it two ways.
 * keepGLDriverLoaded pins the driver in this process, and withDriver prefixes a child's command
 * line with env so the child preloads it. Both rely on glDriverPath, and both add nothing beyond
 * the env prefix when it finds nothing.
 */
#include "support/gl_driver.hpp"

#include "support/tempdir.hpp"

#include <dlfcn.h>

#include <cstdlib>

namespace testsupport {

std::string glDriverPath() {
    for (const char* path : {
             "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
             "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
             "/usr/lib/dri/swrast_dri.so",
         }) {
        if (fileExists(path)) return path;
    }
    return "";
}

void keepGLDriverLoaded() {
    static bool done = false;
    if (done) return;
    done = true;
    const std::string path = glDriverPath();
    // Deliberately never closed.
    if (!path.empty()) dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
}

std::vector<std::string> withDriver(std::vector<std::string> argv) {
    const std::string driver = glDriverPath();
    std::vector<std::string> env = {"/usr/bin/env"};
    if (!driver.empty()) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back("LD_PRELOAD=" + driver);
        // Keeps the caller's ASan options and turns off ASan's check that its runtime comes first
        // in the library list, which preloading the driver breaks.
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0");
    }
    argv.insert(argv.begin(), env.begin(), env.end());
    return argv;
}

}  // namespace testsupport

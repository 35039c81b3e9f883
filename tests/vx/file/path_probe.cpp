// Prints how each argument resolves and what the resolved file holds.
#include <cstdio>
#include <exception>

#include "vx/file/path.hpp"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::printf("%s\n", VxPath_realPath(argv[i]).c_str());
        try {
            VxFileData data(argv[i]);
            std::printf("%.*s\n", int(data.length()), reinterpret_cast<const char*>(data.ptr()));
        } catch (const std::exception& e) {
            std::printf("error: %s\n", e.what());
        }
    }
    return 0;
}

// Writes the demo data's binary assets into the given folder.
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <string>

#include "support/digit_model.hpp"
#include "support/tempdir.hpp"

namespace {

void put(const std::string& root, const std::string& name, const std::string& bytes) {
    std::string path = root + "/" + name;
    for (size_t slash = path.find('/', root.size() + 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0777);
    testsupport::writeFile(path, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    try {
        std::string root = argv[1];
        put(root, "digit/digit.qdm", testsupport::writeDigitModel());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// Writes the demo data's binary assets into the given folder, then the
// stamp file given second (the build's record that they are up to date).
#include <cstdio>
#include <exception>

#include "assets.hpp"
#include "writers/file.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <data folder> <stamp file>\n", argv[0]);
        return 2;
    }
    try {
        std::string list;
        for (const std::string& name : demodata::writeDemoData(argv[1])) list += name + "\n";
        writers::writeFile(argv[2], list);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

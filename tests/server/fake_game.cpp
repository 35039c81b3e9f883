// Writes its argument vector, one per line, to "args.txt" in its own folder.
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    std::string path(self, size_t(n));
    path = path.substr(0, path.rfind('/') + 1);
    std::string tmp = path + "args.tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return 1;
    for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return std::rename(tmp.c_str(), (path + "args.txt").c_str()) == 0 ? 0 : 1;
}

// Leaks on purpose, for the leak check's own test: "library" loads a
// library that leaks and unloads it before exit, as SDL does with Mesa's
// driver; "own" leaks in this program's code; both may be given.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void* volatile sink;

__attribute__((noinline)) void leakInOwnCode() {
    sink = std::malloc(64);
    sink = nullptr;
}

int leakInUnloadedLibrary(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto keep = reinterpret_cast<void (*)()>(dlsym(library, "leaky_library_keep"));
    if (!keep) return 2;
    keep();
    dlclose(library);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "own") == 0) {
            leakInOwnCode();
        } else if (std::strcmp(argv[i], "library") == 0 && i + 1 < argc) {
            if (int failed = leakInUnloadedLibrary(argv[++i])) return failed;
        } else {
            std::fprintf(stderr, "usage: leak_probe [own] [library <path>]\n");
            return 2;
        }
    }
    return 0;
}

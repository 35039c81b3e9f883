// Fresh temporary folders for tests, removed with what they hold.
#include "support/tempdir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testsupport {

namespace {

std::string systemTemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    return base && *base ? base : "/tmp";
}

}  // namespace

TempDir::TempDir() : TempDir(systemTemporaryFolder()) {}

TempDir::TempDir(const std::string& base) {
    std::string templ = base + "/zarvik-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, zero-terminated copy of the
    // template.
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    dir = name.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure in ec instead of throwing, so a folder that cannot
    // be removed does not throw from the destructor.
    std::filesystem::remove_all(dir, ec);
}

std::string TempDir::put(const std::string& name, const std::string& bytes) const {
    const std::string p = file(name);
    writeFile(p, bytes);
    return p;
}

// Opens in binary mode and copies the whole stream through rdbuf, so the bytes come back
// unchanged. A file that cannot be opened throws.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool fileExists(const std::string& path) {
    struct stat st;
    // stat succeeds for any entry, folders included, and fails for a path that does not exist.
    return stat(path.c_str(), &st) == 0;
}

}  // namespace testsupport

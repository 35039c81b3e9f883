// script-repair: replaces the first stored function reference of each named
// script text file by nil and writes the file back in place.
//
//   script-repair <name>.dat ...
//
// A symbolic link is followed to the file it names. A file that is missing,
// unreadable, no regular file, shorter than the check word or fails its
// check word is left as it is and named on the error stream with the reason.
// Exit status 0, or 1 when a write-back failed (the old file then stays
// whole; a file without write permission is not written).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "script_text/codec.hpp"
#include "vx/file/path.hpp"

namespace {

enum class Outcome { DONE, SKIPPED, WRITE_FAILED };

bool hasValidName(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 4 && std::strcmp(name + n - 4, ".dat") == 0;
}

Outcome skip(const char* name, const char* reason) {
    std::fprintf(stderr, "%s: %s\n", name, reason);
    return Outcome::SKIPPED;
}

// The whole file, opened once: a FIFO or device put in its place is refused,
// never waited on. False with the reason in `why`.
bool readWhole(const char* name, std::string& bytes, std::string& why) {
    const int fd = VxPath_openRegularFile(name, why);
    if (fd < 0) return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            why = std::strerror(errno);
            close(fd);
            return false;
        }
        bytes.append(buffer, size_t(n));
    }
    close(fd);
    return true;
}

Outcome repairFile(const char* name) {
    // A symbolic link is followed (by the read and by the writer): the file
    // it names is mended in place and the link stays a link.
    std::string bytes, why;
    if (!readWhole(name, bytes, why)) return skip(name, why.c_str());
    const scripttext::Decoded decoded = scripttext::decode(bytes);
    if (!decoded.present) return skip(name, "shorter than the 4-byte check word");
    if (!decoded.valid) return skip(name, "check word does not match");
    std::string text = decoded.text;
    // Without a reference the file stays as it is: rewriting would drop
    // whatever follows a zero byte in the stored text.
    if (!scripttext::repair(text)) return Outcome::DONE;
    const std::string encoded = scripttext::encode(text);
    if (!VxPath_writeSystemFile(name, encoded.data(), encoded.size())) {
        std::fprintf(stderr, "%s: cannot write back: %s\n", name, std::strerror(errno));
        return Outcome::WRITE_FAILED;
    }
    return Outcome::DONE;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (!hasValidName(argv[i])) {
            // No line end: scripts that ran the tool read the messages as
            // one run of text.
            std::fprintf(stderr, "%s: invalid file name", argv[i]);
            continue;
        }
        if (repairFile(argv[i]) == Outcome::WRITE_FAILED) status = 1;
    }
    return status;
}

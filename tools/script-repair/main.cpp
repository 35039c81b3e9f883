// script-repair: replaces the first stored function reference of each named
// script text file by nil and writes the file back in place; also shows and
// writes the text of one script text file, for a player who sets the
// demo's options by hand.
//
//   script-repair <name>.dat ...
//   script-repair --print <file>
//   script-repair --write <file> <text>
//
// A symbolic link is followed to the file it names. A file that is missing,
// unreadable, no regular file, shorter than the check word or fails its
// check word is left as it is and named on the error stream with the reason.
// Repairing exits with 0, or 1 when a write-back failed (the old file then
// stays whole, unless only the sync after the rename failed; a file without
// write permission is not written). --print
// writes the text and a line end to standard output; --write makes <text>
// the file's whole text, through a temporary file. Both exit with 1 when the
// file cannot be read or written, 2 on a wrong argument count.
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

// The text of one file on standard output.
int printText(const char* name) {
    std::string bytes, why;
    if (!readWhole(name, bytes, why)) {
        skip(name, why.c_str());
        return 1;
    }
    const scripttext::Decoded decoded = scripttext::decode(bytes);
    if (!decoded.present) {
        skip(name, "shorter than the 4-byte check word");
        return 1;
    }
    if (!decoded.valid) {
        skip(name, "check word does not match");
        return 1;
    }
    std::printf("%s\n", decoded.text.c_str());
    return 0;
}

// The file made to hold the text, as the game's writeFile makes it.
int writeText(const char* name, const char* text) {
    const std::string encoded = scripttext::encode(text, std::strlen(text));
    if (!VxPath_writeSystemFile(name, encoded.data(), encoded.size())) {
        std::fprintf(stderr, "%s: cannot write: %s\n", name, std::strerror(errno));
        return 1;
    }
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: script-repair <name>.dat ... | --print <file> | --write <file> <text>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--print") == 0) return argc == 3 ? printText(argv[2]) : usage();
    if (argc > 1 && std::strcmp(argv[1], "--write") == 0) return argc == 4 ? writeText(argv[2], argv[3]) : usage();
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

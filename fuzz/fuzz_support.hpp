#pragma once
// Helpers shared by the fuzz targets: reading every byte a reader hands back,
// stating what must hold, and handing inputs to readers that take a path.

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// Loads every byte, so a wrong length or a pointer outside the block shows
// up under AddressSanitizer.
inline unsigned touch(const void* data, size_t length) {
    const volatile unsigned char* p = static_cast<const volatile unsigned char*>(data);
    unsigned sum = 0;
    for (size_t i = 0; i < length; ++i) sum += p[i];
    return sum;
}

// A broken promise of a reader: reported and fatal, so libFuzzer keeps the
// input. The report goes where the sanitizers report, which stays open when
// the run silences the readers' own output.
inline void require(bool holds, const char* what) {
    if (holds) return;
    __sanitizer_report_error_summary((std::string("fuzz: broken promise: ") + what).c_str());
    std::abort();
}

// One file of this process in the temporary folder, rewritten for each input
// and removed at exit.
class InputFile {
public:
    explicit InputFile(const char* suffix) {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/zarvik-fuzz-" + std::to_string(getpid()) + suffix;
    }
    ~InputFile() { std::remove(path.c_str()); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const char* write(const void* data, size_t length) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        require(f != nullptr, "the input file can be written");
        require(length == 0 || std::fwrite(data, 1, length, f) == length, "the input file is written whole");
        std::fclose(f);
        return path.c_str();
    }

private:
    std::string path;
};

}  // namespace fuzz

// One save through the file writer (temporary file, rename, the file and its
// folder synced) against the same bytes written and synced in place, on the
// disk of the temporary folder and on tmpfs (/dev/shm).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/tempdir.hpp"
#include "vx/file/path.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The least a save that outlives a power cut costs: the bytes over the old
// ones, synced.
bool writeInPlace(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool done = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && fsync(fd) == 0;
    close(fd);
    return done;
}

double secondsOf(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Both in one run, interleaved, so the ratio compares like with like.
void runSaves(benchmark::State& state, const std::string& folder) {
    const std::string bytes(size_t(state.range(0)), 's');
    const std::string inPlace = folder + "/in-place.dat", saved = folder + "/saved.dat";
    double bare = 0, save = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!writeInPlace(inPlace, bytes)) state.SkipWithError("the write in place failed");
        bare += secondsOf(start);
        start = Clock::now();
        if (!VxPath_write(saved.c_str(), bytes.data(), bytes.size())) state.SkipWithError("the save failed");
        save += secondsOf(start);
    }
    const double n = double(state.iterations());
    state.counters["in_place_ms"] = bare / n * 1000;
    state.counters["save_ms"] = save / n * 1000;
    state.counters["save_to_in_place"] = save / bare;
}

void BM_SaveOnDisk(benchmark::State& state) {
    testsupport::TempDir dir;
    runSaves(state, dir.path());
}

void BM_SaveOnTmpfs(benchmark::State& state) {
    struct statfs fs;
    if (statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC) {
        state.SkipWithError("/dev/shm is no tmpfs");
        return;
    }
    testsupport::TempDir dir("/dev/shm");
    runSaves(state, dir.path());
}

// The settings file, and a screenshot's size.
BENCHMARK(BM_SaveOnDisk)->Arg(4108)->Arg(256 << 10)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_SaveOnTmpfs)->Arg(4108)->Arg(256 << 10)->Unit(benchmark::kMillisecond)->Iterations(2000);

}  // namespace

// Model loading against reading the same bytes from memory, and CPU skinning
// against a plain reference loop, in one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/anim/bonematrices.hpp"
#include "vx/model/model.hpp"
#include "vx/model/model_file.hpp"

using namespace testsupport;

namespace {

// The grids weight their vertices over this many bones, and the matrix set has as many matrices.
constexpr int kBones = 20;

// Four skinned grids with normals: about 9 MB.
const std::string& modelBytes() {
    // Built once on first use and shared by the reading, parsing and loading benchmarks, so
    // building the bytes is never timed.
    static const std::string bytes = [] {
        // Four copies of the same 180-cell grid.
        std::vector<QdmSubMesh> subs(4, makeGrid(QDM_NORMAL | QDM_WEIGHTS, 180, kBones));
        return writeQdm(subs);
    }();
    return bytes;
}

void BM_ReadBytesFromMemory(benchmark::State& state) {
    const std::string& bytes = modelBytes();
    // Allocated once outside the loop, so only the copy is timed.
    std::vector<char> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Keeps the compiler from dropping the copy, whose result is never read.
        benchmark::ClobberMemory();
    }
    // Bytes per second here, after parsing and after the file load all count the same byte total,
    // so their rates can be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadBytesFromMemory);

void BM_ParseQdm(benchmark::State& state) {
    const std::string& bytes = modelBytes();
    for (auto _ : state) {
        auto layout = VxQdm_parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), "bench.qdm");
        benchmark::DoNotOptimize(layout.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ParseQdm);

// The whole load from a file: read, check, build sub-meshes.
void BM_LoadQdmFile(benchmark::State& state) {
    TempDir dir;
    std::string path = dir.file("bench.qdm");
    // Written once; each iteration builds a mesh from the file and destroys it at the end of that
    // iteration.
    writeFile(path, modelBytes());
    for (auto _ : state) {
        VxMeshInstance mesh(path.c_str());
        benchmark::DoNotOptimize(mesh.length());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(modelBytes().size()));
}
BENCHMARK(BM_LoadQdmFile);

struct SkinData {
    std::vector<float> vertices;  // position, normal
    std::vector<VxBoneWeight> weights;
    VxBoneMatrices matrices{kBones};
    unsigned int count = 0;
    SkinData() {
        QdmSubMesh grid = makeGrid(QDM_NORMAL | QDM_WEIGHTS, 180, kBones);
        count = unsigned(grid.vertices.size());
        for (size_t k = 0; k < grid.vertices.size(); ++k) {
            const QdmVertex& v = grid.vertices[k];
            // Six floats a vertex: the position, then the normal, the layout both skinning loops
            // step through.
            vertices.insert(vertices.end(), {v.position[0], v.position[1], v.position[2], v.normal[0], v.normal[1],
                                             v.normal[2]});
            VxBoneWeight w;
            // Four bone slots for each vertex, copied index and weight together.
            for (int q = 0; q < 4; ++q) w.items[q] = {grid.weights[k].index[q], grid.weights[k].value[q]};
            weights.push_back(w);
        }
        for (int b = 0; b < kBones; ++b) {
            float a = 0.1f * float(b);
            // Each bone gets its own translation and its own turn about Z that grows with b, so
            // vertices that mix different bones get different blended matrices.
            matrices.matrices[size_t(b)] =
                Matrix(Vector3(float(b), 0.5f, -1.0f), Quaternion(0, 0, std::sin(a), std::cos(a)), Vector3(1, 1, 1));
        }
    }
};

// One instance shared by the three skinning benchmarks.
SkinData& skinData() {
    static SkinData d;
    return d;
}

// The plain loop: blend four matrices per vertex, move the position, turn
// the normal.
void referenceSkinning(const Matrix* m, const VxBoneWeight* w, const float* src, unsigned int n, float* dst) {
    for (unsigned int k = 0; k < n; ++k, src += 6, dst += 6) {
        // The blended 3x4 matrix, row by row, started at zero for each vertex.
        float b[12] = {};
        for (int q = 0; q < 4; ++q) {
            // Reads a bone matrix as twelve floats starting at r0.x, which takes Matrix to hold
            // three rows of four floats in a row.
            const float* r = &m[w[k].items[q].index].r0.x;
            float v = w[k].items[q].value;
            for (int i = 0; i < 12; ++i) b[i] += r[i] * v;
        }
        for (int row = 0; row < 3; ++row) {
            const float* r = b + 4 * row;
            // The position takes the translation column r[3]; the normal below does not, and it is
            // not normalised after the blend.
            dst[row] = r[0] * src[0] + r[1] * src[1] + r[2] * src[2] + r[3];
            dst[3 + row] = r[0] * src[3] + r[1] * src[4] + r[2] * src[5];
        }
    }
}

void BM_SkinningReference(benchmark::State& state) {
    SkinData& d = skinData();
    std::vector<float> out(d.vertices.size());
    for (auto _ : state) {
        referenceSkinning(d.matrices.get(), d.weights.data(), d.vertices.data(), d.count, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // The rate divides by elapsed seconds, so dividing the vertex total by 1,000 gives vertices
    // per millisecond.
    state.counters["vertices/ms"] =
        benchmark::Counter(double(state.iterations()) * d.count / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SkinningReference);

void BM_Skinning(benchmark::State& state) {
    SkinData& d = skinData();
    std::vector<float> out(d.vertices.size());
    for (auto _ : state) {
        // HAS_NORMAL selects the six-float layout that the reference loop also assumes.
        skinning(VxPrimitive::HAS_NORMAL, d.matrices.get(), d.weights.data(), d.vertices.data(), d.count,
                 out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices/ms"] =
        benchmark::Counter(double(state.iterations()) * d.count / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Skinning);

// The model's skinned path: the buffer sized once, then deformed in place.
void BM_SubMeshSkinnedVertices(benchmark::State& state) {
    SkinData& d = skinData();
    TempDir dir;
    std::string path = dir.file("grid.qdm");
    // Only one grid, so the vertex count matches d.count used in the counter.
    writeFile(path, writeQdm({makeGrid(QDM_NORMAL | QDM_WEIGHTS, 180, kBones)}));
    VxMeshInstance mesh(path.c_str());
    // Starts empty; the skinned call sizes it and then fills it again in each iteration.
    std::vector<float> buffer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mesh[0u].getSkinnedVertices(d.matrices.get(), buffer));
        benchmark::ClobberMemory();
    }
    state.counters["vertices/ms"] =
        benchmark::Counter(double(state.iterations()) * d.count / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SubMeshSkinnedVertices);

}  // namespace

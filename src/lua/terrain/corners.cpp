// The collision corners of a terrain model.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "lua/terrain/libterrain.hpp"
#include "vx/video/mesh.hpp"
#include "vx/model/model.hpp"

namespace {

// Triangles whose corners all lie closer than this to z = 0 are floor
// decoration: drawn, but not collided with.
constexpr float THRESHOLD = 0.1f;

}  // namespace

void libterrain::appendTerrainCorners(const VxPrimitive& p, std::vector<Vector3>& corners) {
    // A primitive with no faces, or with no face or vertex data, adds nothing and is not checked
    // further.
    if (p.numFaces == 0 || !p.faces || !p.vertices) return;
    // Each vertex is stride bytes long for its format; the corner is the Vector3 copied from the
    // start of a vertex.
    const size_t stride = VxPrimitive::bytesPerVertex(p.format);
    const unsigned char* vertices = reinterpret_cast<const unsigned char*>(p.vertices);
    const unsigned char* faces = reinterpret_cast<const unsigned char*>(p.faces);
    for (uint32_t f = 0; f < p.numFaces; ++f) {
        Vector3 v[3];
        bool kept = false;
        for (int k = 0; k < 3; ++k) {
            uint16_t index;
            // Face indices are 16-bit, three per face and packed in order; memcpy reads each one
            // whatever the alignment of the face data.
            std::memcpy(&index, faces + (size_t(f) * 3 + k) * sizeof index, sizeof index);
            // The throw comes before this face is appended, so faces appended earlier stay in
            // corners.
            if (index >= p.numVertices)
                throw std::out_of_range("face " + std::to_string(f) + " uses vertex " + std::to_string(index) +
                                        " of " + std::to_string(p.numVertices));
            std::memcpy(&v[k], vertices + index * stride, sizeof v[k]);
            // Folding z makes a corner below the plane count by its distance: z = -0.3 becomes 0.3
            // and is kept.
            v[k].z = float(std::fabs(double(v[k].z)));
            // One corner far enough keeps the whole triangle: corners at z 0, 0.02 and -0.3 are
            // kept, all three folded.
            if (v[k].z >= THRESHOLD) kept = true;
        }
        if (kept) corners.insert(corners.end(), {v[0], v[1], v[2]});
    }
}

std::vector<Vector3> libterrain::terrainCorners(const VxMeshInstance& model) {
    std::vector<Vector3> corners;
    for (unsigned int s = 0; s < model.length(); ++s) {
        try {
            appendTerrainCorners(model[s].getPrimitive(), corners);
        } catch (const std::out_of_range& e) {
            // Corners gathered from earlier sub-meshes go with the local vector; the caller gets
            // only the error, naming the model path and sub-mesh index.
            throw std::runtime_error(model.getPath() + ": sub-mesh " + std::to_string(s) + ": " + e.what());
        }
    }
    return corners;
}

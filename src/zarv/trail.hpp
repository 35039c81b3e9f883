#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vx/math/vector.hpp"
#include "vx/anim/armature.hpp"
#include "vx/video/color.hpp"
#include "vx/video/mesh.hpp"
#include "zarv/mesh.hpp"

// The trail of a swung blade: sampled once from an armature animation as a
// strip of vertex pairs in the model's coordinates, then revealed and faded
// over the last 8 frames of the swing's clock, placed by the owner's
// transform.
class SwordTrajectoryMesh : public BasicMeshRenderer {
public:
    struct Location {
        VxArmature armature;
        Vector3d edge0, edge1;  // two blade points, model coordinates
        int indexOfBone = 0;    // the bone that carries the blade
    };
    struct Period {
        int32_t sampling;   // samples = vertex pairs
        int32_t animation;  // animation index
        Range<double> time; // begin and length in frames
    };
    struct Source {
        Location location;
        Period period;
        VxMaterial material;
        std::shared_ptr<MeshTransform> transform;
        VxColor color;
    };

    // Frames over which a sample fades out.
    static constexpr double FADE_FRAMES = 8.0;
    // The most samples a trail is built from.
    static constexpr int32_t MAX_SAMPLING = 65536;

    // A negative or too large sample count: std::length_error; no armature:
    // std::invalid_argument; a bone or animation the armature lacks:
    // std::out_of_range. Zero samples make a trail that never shows.
    explicit SwordTrajectoryMesh(const Source& source);

    // Picks the pairs of the last 8 frames before t and fades them.
    SwordTrajectoryMesh& setTime(double t);

    // The first visible vertex and, in n, twice the visible pair count; null
    // when fewer than 2 pairs are visible (or the trail is of the other kind).
    const VxColoredVertex* getVertices(int& n) const;
    const VxTexturedColoredVertex* getTexturedVertices(int& n) const;
    int countVertices() const;
    // Vertex j (0 or 1) of pair i in model coordinates; std::out_of_range
    // outside the trail.
    Vector3d getMeshCoordOf(int i, int j) const;
    const Range<int>& getIndex() const { return index; }
    bool ends() const { return index.begin + 1 >= countVertices(); }

    VxGLLayer getLayer() const override { return VxGLL_ALPHA; }
    Vector3d getPosition() const override;
    void draw() const override;

    bool textured() const { return (material.attribute & VxMaterial::USE_TEXTURE) != 0; }

    std::vector<Pair<VxTexturedColoredVertex>> texturedVertexPairs;
    std::vector<Pair<VxColoredVertex>> vertexPairs;
    std::shared_ptr<MeshTransform> transform;
    VxMaterial material;
    Range<double> time;
    Range<int> index{0, 0};
};
static_assert(sizeof(SwordTrajectoryMesh::Period) == 24, "Period is 24 bytes");

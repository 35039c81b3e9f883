/*
 * Builds a blade trail once from an armature animation, then shows part of it each frame. The
 * constructor samples the animation at evenly spaced times. At each sample it moves two blade
 * points by the carrying bone's matrix, giving one vertex pair, stored in the textured or the
 * coloured vector by the material's texture flag. setTime picks the samples of the last 8 frames
 * before a time and fades them, and draw sends that window as one primitive under the transform's
 * placement.
 */
#include "zarv/trail.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "vx/anim/bonematrices.hpp"

namespace {

const char* const kCtor = "sword trajectory";

// Sample i of n as a fraction of the swing; a single sample sits at 0.
double fractionOf(size_t i, size_t n) { return n > 1 ? double(i) / double(n - 1) : 0.0; }

// MIX materials fade by alpha. Any other blend mode sets each colour channel to f and leaves alpha
// alone.
template <typename V>
void fade(Pair<V>& p, uint8_t f, bool mix) {
    for (V* v : {&p.v0, &p.v1}) {
        if (mix) {
            v->color.a = f;
        } else {
            v->color.r = f;
            v->color.g = f;
            v->color.b = f;
        }
    }
}

}  // namespace

SwordTrajectoryMesh::SwordTrajectoryMesh(const Source& src)
    : transform(src.transform), material(src.material), time(src.period.time) {
    const int32_t n = src.period.sampling;
    if (n < 0 || n > MAX_SAMPLING)
        throw std::length_error(std::string(kCtor) + ": sample count " + std::to_string(n) + " outside 0.." +
                                std::to_string(MAX_SAMPLING));
    const size_t count = size_t(n);
    // Only the vector of the material's kind is filled. The other stays empty, which is why the
    // getter of the other kind returns null.
    if (textured()) {
        Pair<VxTexturedColoredVertex> blank;
        blank.v0 = {Vector3(0, 0, 0), Vector2(0, 0), VxColor()};
        blank.v1 = blank.v0;
        texturedVertexPairs.assign(count, blank);
    } else {
        Pair<VxColoredVertex> blank;
        blank.v0 = {Vector3(0, 0, 0), VxColor()};
        blank.v1 = blank.v0;
        vertexPairs.assign(count, blank);
    }
    // An empty trail returns before the armature and bone checks, so it needs neither.
    if (count == 0) return;

    const VxArmature& armature = src.location.armature;
    if (!armature) throw std::invalid_argument(std::string(kCtor) + ": no armature");
    const int bone = src.location.indexOfBone;
    if (bone < 0 || bone >= armature->getNumBones())
        throw std::out_of_range(std::string(kCtor) + ": " + VxArmatureInstance::noSuch("bone", bone, armature->getNumBones()));

    VxCurrentPose pose(armature);
    VxBoneMatrices matrices(armature->getNumBones());
    const Vector3 e0(float(src.location.edge0.x), float(src.location.edge0.y), float(src.location.edge0.z));
    const Vector3 e1(float(src.location.edge1.x), float(src.location.edge1.y), float(src.location.edge1.z));
    // Sample i takes the pose at begin + length * fraction. Texture u runs along the swing, and v
    // runs across the blade, 0 at edge0 and 1 at edge1.
    for (size_t i = 0; i < count; ++i) {
        const double s = fractionOf(i, count);
        pose.update(armature, src.period.animation, time.begin + time.length * s);
        matrices.set(armature, pose.get());
        const Matrix& m = matrices.get()[bone];
        if (textured()) {
            auto& p = texturedVertexPairs[i];
            p.v0.mesh = m * e0;
            p.v1.mesh = m * e1;
            p.v0.texture = Vector2(float(s), 0.0f);
            p.v1.texture = Vector2(float(s), 1.0f);
        } else {
            auto& p = vertexPairs[i];
            p.v0.mesh = m * e0;
            p.v1.mesh = m * e1;
            p.v0.color = src.color;
            p.v1.color = src.color;
        }
    }
}

SwordTrajectoryMesh& SwordTrajectoryMesh::setTime(double t) {
    const size_t n = size_t(countVertices());
    const bool mix = material.blendMode == VxMaterial::MIX;
    size_t first = 0, stop = n;
    for (size_t i = 0; i < n; ++i) {
        // a is 1 for a sample at t and 0 for one 8 frames earlier. With begin 10, length 20 and
        // five samples at 10, 15, 20, 25 and 30, take t = 26. Samples 10 and 15 fall below 0.
        // Sample 20 gets a = 0.25 and f = 63, and sample 25 gets 0.875 and f = 223. Sample 30
        // exceeds 1 and stops the scan, leaving pairs 2 and 3.
        const double a = ((time.begin - t) + time.length * fractionOf(i, n)) * (1.0 / FADE_FRAMES) + 1.0;
        if (!(a >= 0.0)) {  // older than 8 frames (or no number at all)
            first = i + 1;
            continue;
        }
        if (a > 1.0) {  // still to come
            stop = i;
            break;
        }
        const uint8_t f = uint8_t(std::floor(255.0 * a));
        if (textured())
            fade(texturedVertexPairs[i], f, mix);
        else
            fade(vertexPairs[i], f, mix);
    }
    index.begin = int(first);
    // If no sample falls in range, or a NaN t skips every one, length is 0.
    index.length = stop > first ? int(stop - first) : 0;
    return *this;
}

const VxColoredVertex* SwordTrajectoryMesh::getVertices(int& n) const {
    n = 2 * index.length;
    // n is set before the check, so it holds a count even when null is returned. The strip is read
    // straight from the pair array, v0 then v1 of each pair in turn.
    if (index.length < 2 || size_t(index.begin) + size_t(index.length) > vertexPairs.size()) return nullptr;
    return &vertexPairs[size_t(index.begin)].v0;
}

const VxTexturedColoredVertex* SwordTrajectoryMesh::getTexturedVertices(int& n) const {
    n = 2 * index.length;
    if (index.length < 2 || size_t(index.begin) + size_t(index.length) > texturedVertexPairs.size())
        return nullptr;
    return &texturedVertexPairs[size_t(index.begin)].v0;
}

int SwordTrajectoryMesh::countVertices() const {
    return int(textured() ? texturedVertexPairs.size() : vertexPairs.size());
}

Vector3d SwordTrajectoryMesh::getMeshCoordOf(int i, int j) const {
    if (i < 0 || i >= countVertices() || j < 0 || j > 1)
        throw std::out_of_range(std::string(kCtor) + ": no vertex " + std::to_string(i) + ", " + std::to_string(j));
    if (textured()) {
        const auto& p = texturedVertexPairs[size_t(i)];
        return Vector3d(j ? p.v1.mesh : p.v0.mesh);
    }
    const auto& p = vertexPairs[size_t(i)];
    return Vector3d(j ? p.v1.mesh : p.v0.mesh);
}

Vector3d SwordTrajectoryMesh::getPosition() const {
    return transform ? transform->location : Vector3d(0.0, 0.0, 0.0);
}

void SwordTrajectoryMesh::draw() const {
    static const NoRotation noRotation;
    const Rotation& none = noRotation;
    static const Rotation identity;
    const Vector3d origin(0.0, 0.0, 0.0), unit(1.0, 1.0, 1.0);
    // With no transform the trail draws at the origin, unrotated and unscaled. A transform without
    // a rotation uses NoRotation.
    const Rotation& r = transform ? (transform->rotation ? *transform->rotation : none) : identity;
    MatrixSetter m(transform ? transform->location : origin, r, transform ? transform->scale : unit);
    int n = 0;
    if (textured()) {
        if (const VxTexturedColoredVertex* v = getTexturedVertices(n)) VxPrimitive(v, unsigned(n)).draw(material);
    } else {
        if (const VxColoredVertex* v = getVertices(n)) VxPrimitive(v, unsigned(n)).draw(material);
    }
}

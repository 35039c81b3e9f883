/*
 * Draws meshes under a model-view transform: MeshTransform::draw makes a MatrixSetter, which
 * pushes the OpenGL matrix and lets a Rotation place, turn and scale, then pops it once the
 * decorated child has drawn. Each Rotation kind translates, applies its own turn, then scales; the
 * base Rotation does nothing. The typed transforms create their own Rotation kind and read its
 * angle back through ownRotation, which throws std::logic_error when the held rotation is of
 * another kind. mesh::show pushes a renderer into a VxGameLoop at the renderer's own layer and
 * position.
 */
#include "zarv/mesh.hpp"

#include <GL/gl.h>

#include <cmath>
#include <stdexcept>

namespace {

// glRotated takes degrees, so radians are multiplied by 180/π.
const double RAD_TO_DEG = 57.29577951308232;
const double HALF_PI = 1.5707963267948966;

template <typename R>
R& ownRotation(const std::shared_ptr<Rotation>& r, const char* who) {
    R* p = dynamic_cast<R*>(r.get());
    if (!p) throw std::logic_error(std::string(who) + ": the rotation is of another kind");
    return *p;
}

}  // namespace

void Rotation::apply(const Vector3d&, const Vector3d&) const {}
void Rotation::lookat(const Vector3d&) {}
void Rotation::setAngle(double) {}

void NoRotation::apply(const Vector3d& l, const Vector3d& s) const {
    glTranslated(l.x, l.y, l.z);
    glScaled(s.x, s.y, s.z);
}

double lookatAngleOfX(const Vector3d& d) {
    // acos is defined only on [-1, 1], so the ends are clamped; d.x = 0 gives 0 and d.x = 1 gives
    // -π/2.
    if (d.x >= 1.0) return -HALF_PI;
    if (d.x <= -1.0) return HALF_PI;
    return std::acos(d.x) - HALF_PI;
}

void XRotation::apply(const Vector3d& l, const Vector3d& s) const {
    glTranslated(l.x, l.y, l.z);
    // OpenGL multiplies each call on the right, so vertices are scaled first, then turned about x,
    // then moved to l.
    glRotated(angle * RAD_TO_DEG, 1.0, 0.0, 0.0);
    glScaled(s.x, s.y, s.z);
}

// The elevation of d above the xy-plane: d = (1, 0, 1) gives atan2(1, 1) = π/4.
void XRotation::lookat(const Vector3d& d) { angle = std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)); }

void YRotation::apply(const Vector3d& l, const Vector3d& s) const {
    glTranslated(l.x, l.y, l.z);
    glRotated(angle * RAD_TO_DEG, 0.0, 1.0, 0.0);
    glScaled(s.x, s.y, s.z);
}

void ZRotation::apply(const Vector3d& l, const Vector3d& s) const {
    glTranslated(l.x, l.y, l.z);
    glRotated(angle * RAD_TO_DEG, 0.0, 0.0, 1.0);
    glScaled(s.x, s.y, s.z);
}

void BillboardRotation::apply(const Vector3d& l, const Vector3d& s) const {
    glTranslated(l.x, l.y, l.z);
    const float c = float(std::cos(angle)), sn = float(std::sin(angle));
    const float sx = float(s.x), sy = float(s.y), sz = float(s.z);
    float m[16];
    // The matrix already holds the translation to l; its upper 3×3 (column-major 0-2, 4-6, 8-10)
    // is overwritten with a turn about the view z axis times scale, so the mesh's xy-plane lies
    // parallel to the screen.
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    m[0] = c * sx;
    m[1] = sn * sx;
    m[2] = 0.0f;
    m[4] = -sn * sy;
    m[5] = c * sy;
    m[6] = 0.0f;
    m[8] = 0.0f;
    m[9] = 0.0f;
    m[10] = sz;
    glLoadMatrixf(m);
}

// A quaternion's rotation matrix in column-major order, each column scaled by its axis; q = (0, 0,
// 0, 1) gives the diagonal sx, sy, sz.
void QuaternionRotation::makeMatrix(const Quaternion& q, const Vector3d& l, const Vector3d& s, float m[16]) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float sx = float(s.x), sy = float(s.y), sz = float(s.z);
    m[0] = sx * (1 - 2 * (y * y + z * z));
    m[1] = sx * (2 * (x * y + w * z));
    m[2] = sx * (2 * (x * z - w * y));
    m[3] = 0;
    m[4] = sy * (2 * (x * y - w * z));
    m[5] = sy * (1 - 2 * (x * x + z * z));
    m[6] = sy * (2 * (y * z + w * x));
    m[7] = 0;
    m[8] = sz * (2 * (x * z + w * y));
    m[9] = sz * (2 * (y * z - w * x));
    m[10] = sz * (1 - 2 * (x * x + y * y));
    m[11] = 0;
    m[12] = float(l.x);
    m[13] = float(l.y);
    m[14] = float(l.z);
    m[15] = 1;
}

void QuaternionRotation::apply(const Vector3d& l, const Vector3d& s) const {
    float m[16];
    makeMatrix(rotation, l, s, m);
    // Multiplied onto the current matrix, unlike the billboard which loads its own.
    glMultMatrixf(m);
}

void QuaternionRotation::lookat(const Vector3d& d) {
    rotation = Quaternion(Vector4(0.0f, 1.0f, 0.0f), Vector4(d));
}

void QuaternionRotation::setAngle(double a) {
    // A turn by a about z: a = π gives (0, 0, 1, 0).
    rotation = Quaternion(0.0f, 0.0f, float(std::sin(a / 2)), float(std::cos(a / 2)));
}

MatrixSetter::MatrixSetter(const Vector3d& location, const Rotation& rotation, const Vector3d& scale) {
    glPushMatrix();
    try {
        rotation.apply(location, scale);
    } catch (...) {
        // A throwing constructor runs no destructor, so the pop here keeps the matrix stack
        // balanced.
        glPopMatrix();
        throw;
    }
}

MatrixSetter::~MatrixSetter() { glPopMatrix(); }

void MeshDecorator::draw() const {
    if (child) child->draw();
}

VxGLLayer MeshDecorator::getLayer() const { return child ? child->getLayer() : VxGLL_MIDDLE; }

Vector3d MeshDecorator::getPosition() const { return child ? child->getPosition() : Vector3d(0.0, 0.0, 0.0); }

void MeshTransform::draw() const {
    // With no rotation the mesh still moves to location and scales.
    static const NoRotation noRotation;
    const Rotation& none = noRotation;
    MatrixSetter m(location, rotation ? *rotation : none, scale);
    MeshDecorator::draw();
}

NoRotationTransform::NoRotationTransform(std::shared_ptr<BasicMeshRenderer> c)
    : MeshTransform(std::move(c), std::make_shared<NoRotation>()) {}

XRotationTransform::XRotationTransform(std::shared_ptr<BasicMeshRenderer> c)
    : MeshTransform(std::move(c), std::make_shared<XRotation>(0.0)) {}

Angle XRotationTransform::getAngle() const {
    return Angle(ownRotation<XRotation>(rotation, "x rotation transform").angle);
}

YRotationTransform::YRotationTransform(std::shared_ptr<BasicMeshRenderer> c)
    : MeshTransform(std::move(c), std::make_shared<YRotation>(0.0)) {}

Angle YRotationTransform::getAngle() const {
    return Angle(ownRotation<YRotation>(rotation, "y rotation transform").angle);
}

ZRotationTransform::ZRotationTransform(std::shared_ptr<BasicMeshRenderer> c)
    : MeshTransform(std::move(c), std::make_shared<ZRotation>(0.0)) {}

Angle ZRotationTransform::getAngle() const {
    return Angle(ownRotation<ZRotation>(rotation, "z rotation transform").angle);
}

BillboardTransform::BillboardTransform(std::shared_ptr<BasicMeshRenderer> c)
    : MeshTransform(std::move(c), std::make_shared<BillboardRotation>(0.0)) {}

double BillboardTransform::getAngle() const {
    return ownRotation<BillboardRotation>(rotation, "billboard transform").angle;
}

namespace {
std::shared_ptr<QuaternionRotation> newQuaternionRotation() { return std::make_shared<QuaternionRotation>(); }
}  // namespace

// The rotation was made as a QuaternionRotation, so the unchecked static_pointer_cast holds; own
// and qr give typed access to it.
QuaternionRotationTransform::QuaternionRotationTransform(std::shared_ptr<BasicMeshRenderer> c)
    : MeshTransform(std::move(c), newQuaternionRotation()),
      own(std::static_pointer_cast<QuaternionRotation>(rotation)), qr(*own) {}

namespace mesh {
void show(const std::shared_ptr<BasicMeshRenderer>& r) {
    if (!r) return;
    const VxGLLayer layer = r->getLayer();
    const Vector3d position = r->getPosition();
    VxGameLoop loop;
    loop.push(position, layer, r);
}
}  // namespace mesh

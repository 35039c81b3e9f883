#pragma once

#include <memory>

#include "vx/math/angle.hpp"
#include "vx/math/quaternion.hpp"
#include "vx/math/vector.hpp"
#include "vx/system/gameloop.hpp"

// The game side's drawables. A renderer draws itself into the model-view
// matrix as it finds it, names its render layer and the position its layer
// sorts it by. Decorators wrap one child: transforms place it, MeshLayer
// moves it into another layer.
class BasicMeshRenderer : public VxGameLoop::Renderer {
public:
    ~BasicMeshRenderer() override = default;
    virtual VxGLLayer getLayer() const { return VxGLL_MIDDLE; }
    virtual Vector3d getPosition() const { return Vector3d(0.0, 0.0, 0.0); }
};

// How a transform turns its child. apply multiplies translation, turn and
// scale onto the current model-view matrix.
class Rotation {
public:
    virtual ~Rotation() = default;
    virtual void apply(const Vector3d& location, const Vector3d& scale) const;
    // d of unit length.
    virtual void lookat(const Vector3d& d);
    virtual void setAngle(double radians);
};

class NoRotation : public Rotation {
public:
    void apply(const Vector3d& location, const Vector3d& scale) const override;
};

// lookat of the Y, Z and billboard kinds reads d.x alone: -pi/2 for
// d.x >= 1, pi/2 for d.x <= -1, acos(d.x) - pi/2 between.
double lookatAngleOfX(const Vector3d& d);

class XRotation : public Rotation {
public:
    explicit XRotation(double a) : angle(a) {}
    void apply(const Vector3d& location, const Vector3d& scale) const override;
    // The elevation of d above the XY plane.
    void lookat(const Vector3d& d) override;
    void setAngle(double a) override { angle = a; }
    double angle;
};

class YRotation : public Rotation {
public:
    explicit YRotation(double a) : angle(a) {}
    void apply(const Vector3d& location, const Vector3d& scale) const override;
    void lookat(const Vector3d& d) override { angle = lookatAngleOfX(d); }
    void setAngle(double a) override { angle = a; }
    double angle;
};

class ZRotation : public Rotation {
public:
    explicit ZRotation(double a) : angle(a) {}
    void apply(const Vector3d& location, const Vector3d& scale) const override;
    void lookat(const Vector3d& d) override { angle = lookatAngleOfX(d); }
    void setAngle(double a) override { angle = a; }
    double angle;
};

// Faces the viewer whatever the matrix holds: the upper-left 3x3 block is
// replaced by a turn of `angle` about the line of sight times the scale;
// the position still follows every enclosing transform.
class BillboardRotation : public Rotation {
public:
    explicit BillboardRotation(double a) : angle(a) {}
    void apply(const Vector3d& location, const Vector3d& scale) const override;
    void lookat(const Vector3d& d) override { angle = lookatAngleOfX(d); }
    void setAngle(double a) override { angle = a; }
    double angle;
};

// T(location) * R(rotation, not normalised) * S(scale).
class QuaternionRotation : public Rotation {
public:
    QuaternionRotation() = default;
    void apply(const Vector3d& location, const Vector3d& scale) const override;
    // The shortest arc turning +Y onto d.
    void lookat(const Vector3d& d) override;
    // The turn by a about Z.
    void setAngle(double a) override;
    // The column-major matrix apply multiplies on.
    static void makeMatrix(const Quaternion& q, const Vector3d& location, const Vector3d& scale,
                           float m[16]);
    Quaternion rotation;
};

// Pushes the model-view matrix and applies the rotation; pops it when it
// goes out of scope, also while an exception unwinds.
class MatrixSetter {
public:
    MatrixSetter(const Vector3d& location, const Rotation& rotation, const Vector3d& scale);
    ~MatrixSetter();
    MatrixSetter(const MatrixSetter&) = delete;
    MatrixSetter& operator=(const MatrixSetter&) = delete;
};

class MeshDecorator : public BasicMeshRenderer {
public:
    explicit MeshDecorator(std::shared_ptr<BasicMeshRenderer> c) : child(std::move(c)) {}
    void draw() const override;
    VxGLLayer getLayer() const override;
    Vector3d getPosition() const override;
    std::shared_ptr<BasicMeshRenderer> getChild() const { return child; }

    std::shared_ptr<BasicMeshRenderer> child;
};

class MeshTransform : public MeshDecorator {
public:
    MeshTransform(std::shared_ptr<BasicMeshRenderer> c, std::shared_ptr<Rotation> r)
        : MeshDecorator(std::move(c)), rotation(std::move(r)) {}
    // Push, rotation's apply, child's draw, pop (also when the child throws).
    void draw() const override;
    Vector3d getPosition() const override { return location; }

    Vector3d location{0.0, 0.0, 0.0};
    std::shared_ptr<Rotation> rotation;
    Vector3d scale{1.0, 1.0, 1.0};
};

class NoRotationTransform : public MeshTransform {
public:
    explicit NoRotationTransform(std::shared_ptr<BasicMeshRenderer> c);
};

class XRotationTransform : public MeshTransform {
public:
    explicit XRotationTransform(std::shared_ptr<BasicMeshRenderer> c);
    Angle getAngle() const;
};

class YRotationTransform : public MeshTransform {
public:
    explicit YRotationTransform(std::shared_ptr<BasicMeshRenderer> c);
    Angle getAngle() const;
};

class ZRotationTransform : public MeshTransform {
public:
    explicit ZRotationTransform(std::shared_ptr<BasicMeshRenderer> c);
    Angle getAngle() const;
};

class BillboardTransform : public MeshTransform {
public:
    explicit BillboardTransform(std::shared_ptr<BasicMeshRenderer> c);
    // The stored angle, not brought into range.
    double getAngle() const;
};

class QuaternionRotationTransform : public MeshTransform {
public:
    explicit QuaternionRotationTransform(std::shared_ptr<BasicMeshRenderer> c);

private:
    // Keeps the rotation qr names alive should the owner replace `rotation`.
    std::shared_ptr<QuaternionRotation> own;

public:
    QuaternionRotation& qr;
};

class MeshLayer : public MeshDecorator {
public:
    MeshLayer(std::shared_ptr<BasicMeshRenderer> c, VxGLLayer l) : MeshDecorator(std::move(c)), layer(l) {}
    VxGLLayer getLayer() const override { return layer; }
    VxGLLayer layer;
};

template <typename T>
struct Range {
    T begin;
    T length;
};

template <typename T>
struct Pair {
    T v0;
    T v1;
};

namespace mesh {
// Queues r for this frame's draw pass at its position in its layer. The
// loop keeps a weak reference: the caller keeps r alive until the frame
// is drawn.
void show(const std::shared_ptr<BasicMeshRenderer>& r);
}  // namespace mesh

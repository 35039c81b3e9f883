#pragma once

#include <memory>

#include "vx/math/matrix_cm.hpp"
#include "vx/math/vector.hpp"

// The one camera: a handle onto a shared state. The world's z axis is up.
class VxCamera {
public:
    struct Ray {
        Vector3d n, f;  // on the near and on the far plane
        Ray(const Vector3d& nn, const Vector3d& ff) : n(nn), f(ff) {}
    };
    // Outward unit normals, in view space, of the side planes through the eye.
    struct Planes {
        Vector3d l, r, b, t;
    };
    class Impl;

    VxCamera();

    // Orthographic projection; then model-view mode with the identity.
    void setOrtho(double x0, double y0, double z0, double x1, double y1, double z1);
    // Field of view (degrees, vertical), aspect, near and far; no OpenGL.
    void setPerspective(double f, double a, double zn, double zf);
    // Looks along f at p from distance l.
    void lookat(const Vector3d& f, double l, const Vector3d& p);
    // Loads projection, view matrix and the light's position into OpenGL.
    void apply();
    // The view matrix apply() loads, built without touching OpenGL.
    void updateViewMatrix();

    Vector3d getForward() const;
    const Vector3d& getPosition() const;
    double getAspect() const;
    Ray getRay(double x, double y) const;
    Vector3d toScreenPosition(const Vector3d& w) const;
    Vector3d toViewPosition(const Vector3d& w) const;
    bool isInFrame(const Vector3d& p, double radius) const;

    double getFov() const;
    double getTanFov() const;
    double getNear() const;
    double getFar() const;
    const Planes& getPlanes() const;
    const MatrixCM& getViewMatrix() const;

    const std::shared_ptr<Impl>& getImpl() const { return impl; }

private:
    std::shared_ptr<Impl> impl;
};

/*
 * Keeps the perspective settings, position, direction, view matrix and side planes of the frustum
 * in an Impl, and VxCamera forwards to that Impl. apply loads the projection and view matrix into
 * fixed-function OpenGL. getRay, the screen conversions and isInFrame read the stored view matrix.
 * They therefore reflect the last updateViewMatrix or apply call, which must follow lookat for
 * them to see the new pose. setPerspective updates the planes only when the field of view or
 * aspect actually changes.
 */
#include "vx/system/camera.hpp"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "vx/core/shared_state.hpp"

#include "vx/system/light.hpp"

class VxCamera::Impl {
public:
    Impl() { setPlanes(tanfov, aspect); }

    // Each plane normal has unit length, because k and m divide by the hypotenuse. The left and
    // right planes pass through x = ±s·depth. For example, g 0.3927 and a 16/9 give s 0.698, k
    // 0.820 and a left normal of (-0.820, 0, 0.573).
    void setPlanes(double g, double a) {
        double s = g * a;
        double k = 1.0 / std::sqrt(1.0 + s * s);
        double m = 1.0 / std::sqrt(1.0 + g * g);
        plane.l = Vector3d(-k, 0, s * k);
        plane.r = Vector3d(k, 0, s * k);
        plane.b = Vector3d(0, -m, g * m);
        plane.t = Vector3d(0, m, g * m);
    }

    void updateViewMatrix() {
        const Vector3d& d = direction;
        const Vector3d& p = position;
        double h = std::sqrt(d.x * d.x + d.y * d.y);
        // When looking straight up or down there is no horizontal direction, so the right vector
        // falls back to +X.
        Vector3d r = h > 0.0 ? Vector3d(d.y / h, -d.x / h, 0.0) : Vector3d(1.0, 0.0, 0.0);
        // This is r cross d. For the default direction (0, 0.707, -0.707), r is (1,0,0) and u is
        // (0, 0.707, 0.707).
        Vector3d u(r.y * d.z, -r.x * d.z, r.x * d.y - r.y * d.x);
        MatrixCM& v = viewMatrix;
        v.col0 = {float(r.x), float(u.x), float(-d.x), 0.0f};
        v.col1 = {float(r.y), float(u.y), float(-d.y), 0.0f};
        v.col2 = {float(r.z), float(u.z), float(-d.z), 0.0f};
        // The translation dots each axis with the position, so the camera sits at the origin in
        // view space, with the view looking along -Z.
        v.col3 = {float(-(r * p)), float(-(u * p)), float(d * p), 1.0f};
    }

    void apply() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(fov, aspect, znear, zfar);
        glMatrixMode(GL_MODELVIEW);
        updateViewMatrix();
        glLoadMatrixf(viewMatrix.data());
        // OpenGL transforms a light position by the current modelview matrix, so this call must
        // come after the view matrix is loaded.
        glLightfv(GL_LIGHT0, GL_POSITION, VxLight::getDirection());
    }

    // Rows of the rotation part of the view matrix.
    Vector3d right() const { return {viewMatrix.col0.x, viewMatrix.col1.x, viewMatrix.col2.x}; }
    Vector3d up() const { return {viewMatrix.col0.y, viewMatrix.col1.y, viewMatrix.col2.y}; }
    Vector3d back() const { return {viewMatrix.col0.z, viewMatrix.col1.z, viewMatrix.col2.z}; }

    Ray getRay(double x, double y) const {
        double h = tanfov * znear;
        // l is the point on the near plane at x, y, measured from the camera.
        Vector3d l = right() * (x * h * aspect) + up() * (y * h) + back() * -znear;
        // Scaling by zfar/znear carries the near point out to the far distance. For x = y = 0 the
        // ray runs from position + forward·znear to position + forward·zfar.
        return Ray(position + l, position + l * (zfar / znear));
    }

    Vector3d toScreenPosition(const Vector3d& w) const {
        Vector3d v = w - position;
        // The right and up components are divided by tanfov times the depth along direction.
        double s = 1.0 / (tanfov * (direction * v));
        return {(right() * v) * s, (up() * v) * s, 0.0};
    }

    Vector3d toViewPosition(const Vector3d& w) const {
        Vector3d v = w - position;
        return {right() * v, up() * v, 0.0};
    }

    bool isInFrame(const Vector3d& p, double radius) const {
        const MatrixCM& m = viewMatrix;
        double x = m.col0.x * p.x + m.col1.x * p.y + m.col2.x * p.z + m.col3.x;
        double y = m.col0.y * p.x + m.col1.y * p.y + m.col2.y * p.z + m.col3.y;
        double z = m.col0.z * p.x + m.col1.z * p.y + m.col2.z * p.z + m.col3.z;
        // z is negative in front of the camera. A sphere whose farthest point still lies nearer
        // than znear is out. For example, depth 0.5 and radius 0.4 reach 0.9, which is below 1.
        if (radius - z < znear) return false;
        if (-(z + radius) > zfar) return false;
        // Each side test compares the signed distance from a plane through the eye with the
        // radius, so spheres that straddle a plane still count as in.
        if (plane.l.x * x + plane.l.z * z > radius) return false;
        if (plane.r.x * x + plane.r.z * z > radius) return false;
        if (plane.t.y * y + plane.t.z * z > radius) return false;
        if (plane.b.y * y + plane.b.z * z > radius) return false;
        return true;
    }

    MatrixCM viewMatrix;
    double fov = 45.0;
    // This equals fov times the constant used in setPerspective, for example 45 × 0.0087266 =
    // 0.3927.
    double tanfov = 0.39269908169872414;
    double aspect = 16.0 / 9.0;
    double znear = 1.0;
    double zfar = 50.0;
    Vector3d position{0.0, -10.0, 10.0};
    Vector3d direction{0.0, 0.7071067811865476, -0.7071067811865476};
    Planes plane;
};

VxCamera::VxCamera() : impl(VxSharedState<Impl>::acquire()) {}

// glOrtho takes left, right, bottom, top, near and far, so the arguments are reordered. The Impl
// state is not touched.
void VxCamera::setOrtho(double x0, double y0, double z0, double x1, double y1, double z1) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(x0, x1, y0, y1, z0, z1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void VxCamera::setPerspective(double f, double a, double zn, double zf) {
    Impl& c = *impl;
    // Changes below 0.001 are treated as no change, which avoids rebuilding the planes.
    if (std::fabs(f - c.fov) >= 0.001) {
        c.fov = f;
        c.tanfov = f * 0.008726646259971648;
        c.setPlanes(c.tanfov, a);
    } else if (std::fabs(a - c.aspect) >= 0.000001) {
        c.setPlanes(c.tanfov, a);
    }
    c.aspect = a;
    // The near and far distances do not enter the side planes, so they are stored without
    // recomputing anything.
    c.znear = zn;
    c.zfar = zf;
}

void VxCamera::lookat(const Vector3d& f, double l, const Vector3d& p) {
    // The camera sits l units back along f from p. For example, p (0,0,0), f (0,1,0) and l 10 give
    // (0,-10,0).
    impl->position = p - f * l;
    impl->direction = f;
}

void VxCamera::apply() { impl->apply(); }
void VxCamera::updateViewMatrix() { impl->updateViewMatrix(); }
Vector3d VxCamera::getForward() const { return impl->direction; }
const Vector3d& VxCamera::getPosition() const { return impl->position; }
double VxCamera::getAspect() const { return impl->aspect; }
VxCamera::Ray VxCamera::getRay(double x, double y) const { return impl->getRay(x, y); }
Vector3d VxCamera::toScreenPosition(const Vector3d& w) const { return impl->toScreenPosition(w); }
Vector3d VxCamera::toViewPosition(const Vector3d& w) const { return impl->toViewPosition(w); }
bool VxCamera::isInFrame(const Vector3d& p, double r) const { return impl->isInFrame(p, r); }
double VxCamera::getFov() const { return impl->fov; }
double VxCamera::getTanFov() const { return impl->tanfov; }
double VxCamera::getNear() const { return impl->znear; }
double VxCamera::getFar() const { return impl->zfar; }
const VxCamera::Planes& VxCamera::getPlanes() const { return impl->plane; }
const MatrixCM& VxCamera::getViewMatrix() const { return impl->viewMatrix; }

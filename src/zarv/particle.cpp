/*
 * Draws three kinds of particle effect: billboarded copies of a display list, ribbons along a
 * position curve, and quads between two animated end points. Each renderer resolves its curve
 * pointers once per draw, with a null curve replaced by a base object, and visits live particles
 * through particle::forEachLive, which uses age to turn the renderer's time into each particle's
 * age fraction. Ribbons are built by buildTexturedPolyline, which joins the per-segment quads of
 * createPlane into one strip, and drawn by drawTexturedPolyline.
 */
#include "zarv/particle.hpp"

#include "vx/system/camera.hpp"

namespace {

// The base curves are objects with static storage, so the references curve returns stay valid for
// the whole program.
const ParticleVector3d baseVector;
const ParticleAngle baseAngle;
const ParticleColor baseColor;

// Returns the curve or its base, so draw code calls get without checking for null.
const ParticleVector3d& curve(const std::shared_ptr<ParticleVector3d>& c) { return c ? *c : baseVector; }
const ParticleAngle& curve(const std::shared_ptr<ParticleAngle>& c) { return c ? *c : baseAngle; }
const ParticleColor& curve(const std::shared_ptr<ParticleColor>& c) { return c ? *c : baseColor; }

}  // namespace

Vector3d ParticleVector3d::get(int, double) const { return Vector3d(0.0, 0.0, 0.0); }
double ParticleAngle::get(int, double) const { return 0.0; }
VxColor ParticleColor::get(int, double) const { return VxColor(255, 0, 0, 255); }

// Example: interval 2, life 10, time 15, particle 3 gives u = (15 - 6) / 10 = 0.9, live; particle
// 0 gives 1.5, dead. Testing life keeps a zero life, which makes u infinite or not a number, from
// ever counting as live.
bool particle::age(int i, double time, double interval, double life, double& u) {
    u = (time - i * interval) / life;
    return life > 0.0 && u >= 0.0 && u < 1.0;
}

ParticleMesh::ParticleMesh(VxDisplayList d, double iv, double lf, int count, std::shared_ptr<ParticleVector3d> p,
                           std::shared_ptr<ParticleAngle> a, std::shared_ptr<ParticleVector3d> s,
                           std::shared_ptr<ParticleColor> c)
    : position(std::move(p)), angle(std::move(a)), scale(std::move(s)), color(std::move(c)), n(count), life(lf),
      interval(iv), dl(std::move(d)) {}

void ParticleMesh::draw() const {
    const ParticleVector3d& sc = curve(scale);
    const ParticleAngle& an = curve(angle);
    const ParticleVector3d& po = curve(position);
    const ParticleColor& co = curve(color);
    particle::forEachLive(n, time, interval, life, [&](int i, double u) {
        const Vector3d s = sc.get(i, u);
        const double a = an.get(i, u);
        const Vector3d p = po.get(i, u);
        // The MatrixSetter pops when the lambda returns, so every particle starts from the same
        // model-view matrix.
        const BillboardRotation billboard(a);
        MatrixSetter m(p, billboard, s);
        co.get(i, u).apply();
        if (dl) dl->call();
    });
}

PolylineParticleMesh::PolylineParticleMesh(const VxMaterial& m, double iv, double lf, double v, int res, int count,
                                           std::shared_ptr<ParticleVector3d> p, std::shared_ptr<ParticleAngle> s,
                                           std::shared_ptr<ParticleColor> c)
    : position(std::move(p)), scale(std::move(s)), color(std::move(c)), n(count), life(lf), interval(iv),
      velocity(v), resolution(res), material(m) {}

void PolylineParticleMesh::headAndTail(double u, double v, double& head, double& tail) {
    head = u < v ? u / v : 1.0;
    tail = u > 1.0 - v ? (u - (1.0 - v)) / v : 0.0;
}

void PolylineParticleMesh::draw() const {
    const ParticleVector3d& po = curve(position);
    const ParticleAngle& sc = curve(scale);
    const ParticleColor& co = curve(color);
    // Checked before any point is built: the points live on the stack.
    const bool drawable = resolution >= 2 && resolution <= MAX_RESOLUTION;
    particle::forEachLive(n, time, interval, life, [&](int i, double u) {
        // When drawable is false the array stays unfilled and is never read.
        Vector3d points[MAX_RESOLUTION];
        if (drawable) {
            double head, tail;
            headAndTail(u, velocity, head, tail);
            for (int j = 0; j < resolution; ++j) {
                // s runs from 0 to 1, so point 0 sits at the tail and the last point at the head;
                // resolution >= 2 keeps the divisor nonzero. Example: resolution 3, tail 0.6, head
                // 1 samples the curve at 0.6, 0.8 and 1.0.
                const double s = double(j) / double(resolution - 1);
                points[j] = po.get(i, s * head + (1.0 - s) * tail);
            }
        }
        co.get(i, u).apply();
        const double w = sc.get(i, u);
        if (drawable) drawTexturedPolyline(points, size_t(resolution), w, material, 0);
    });
}

StraightLineMesh::StraightLineMesh(int count, double iv, double lf)
    : interval(iv), life(lf), n(count), material(VxMaterial::USE_COLOR) {}

// The test matches getPlayTime of the other renderers: the last band's age fraction reaches 1
// there.
bool StraightLineMesh::addTime(double td) {
    time += td;
    return time >= (n - 1) * interval + life;
}

Vector3d StraightLineMesh::getPosition() const { return curve(points[0].position).get(0, 0.5); }

// createPlane writes vertices 0 and 1 at point 0's end and 2 and 3 at point 1's end, so each end
// gets its own colour and half-width.
void StraightLineMesh::makeQuad(int i, double u, const Vector3d& v, VxColoredVertex quad[4]) const {
    const VxColor c0 = curve(points[0].color).get(i, u);
    const VxColor c1 = curve(points[1].color).get(i, u);
    const double w1 = curve(points[1].width).get(i, u);
    const double w0 = curve(points[0].width).get(i, u);
    const Vector3d q1 = curve(points[1].position).get(i, u);
    const Vector3d q0 = curve(points[0].position).get(i, u);
    createPlane(v, q0, q1, w0, w1, quad);
    quad[0].color = c0;
    quad[1].color = c0;
    quad[2].color = c1;
    quad[3].color = c1;
}

void StraightLineMesh::draw() const {
    // The viewing direction is read once per draw and shared by every band.
    const Vector3d view = VxCamera().getForward();
    particle::forEachLive(n, time, interval, life, [&](int i, double u) {
        VxColoredVertex quad[4];
        makeQuad(i, u, view, quad);
        VxPrimitive(quad, 4).draw(material);
    });
}

size_t buildTexturedPolyline(const Vector3d* points, size_t n, double r, const Vector3d& view, size_t k0,
                             VxTexturedVertex out[2 * MAX_POLYLINE_POINTS]) {
    if (!points || n < 2 || n > MAX_POLYLINE_POINTS) return 0;
    const size_t count = 2 * n;
    // Texture u runs (k / 2) / (n - 1) along the strip and v = k % 2 across. Example n = 3:
    // vertices 0 to 5 get u 0, 0, 0.5, 0.5, 1, 1.
    for (size_t k = 0; k < count; ++k) {
        out[k].mesh = Vector3(0.0f, 0.0f, 0.0f);
        out[k].texture = Vector2(float(double(k / 2) / double(n - 1)), float(k % 2));
    }
    // The ring is read with a true modulo, right for any n.
    auto P = [&](size_t k) -> const Vector3d& { return k0 == 0 ? points[k] : points[(k0 % n + k) % n]; };
    // The first segment writes vertices 0 to 3.
    createPlane(view, P(0), P(1), r, r, out);
    // Segment k writes vertices 2(k - 1) to 2k + 1; its first pair overwrites the previous
    // segment's end pair, so both are averaged to place the joint halfway between the two offsets.
    // The final pair keeps the last segment's values.
    for (size_t k = 2; k < n; ++k) {
        VxTexturedVertex* v = out + 2 * (k - 1);
        const Vector3 e0 = v[0].mesh, e1 = v[1].mesh;
        createPlane(view, P(k - 1), P(k), r, r, v);
        v[0].mesh = (e0 + v[0].mesh) * 0.5f;
        v[1].mesh = (e1 + v[1].mesh) * 0.5f;
    }
    return count;
}

void drawTexturedPolyline(const Vector3d* points, size_t n, double r, const VxMaterial& material, size_t k0) {
    VxTexturedVertex v[2 * MAX_POLYLINE_POINTS];
    // The camera's forward direction is read on each call; a count of 0 means the points were
    // rejected and nothing is drawn.
    const size_t count = buildTexturedPolyline(points, n, r, VxCamera().getForward(), k0, v);
    if (count == 0) return;
    VxPrimitive(v, unsigned(count)).draw(material);
}

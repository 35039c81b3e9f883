#pragma once

#include <cmath>
#include <cstddef>
#include <memory>

#include "vx/math/vector.hpp"
#include "vx/video/color.hpp"
#include "vx/model/displaylist.hpp"
#include "vx/video/mesh.hpp"
#include "zarv/mesh.hpp"

// Per-particle curves: get(i, t) for particle i (from 0) at t, which is the
// particle's age as a fraction of its life unless a renderer says
// otherwise. The bases answer (0, 0, 0), 0 and opaque red; a renderer whose
// curve is null asks the base.
class ParticleVector3d {
public:
    virtual ~ParticleVector3d() = default;
    virtual Vector3d get(int i, double t) const;
};

class ParticleAngle {
public:
    virtual ~ParticleAngle() = default;
    virtual double get(int i, double t) const;
};

class ParticleColor {
public:
    virtual ~ParticleColor() = default;
    virtual VxColor get(int i, double t) const;
};

namespace particle {
// Particle i starts at i * interval frames and lives `life` frames; u is its
// age fraction. True while 0 <= u < 1; a particle whose life is 0 or below
// (or not a number) is never shown.
bool age(int i, double time, double interval, double life, double& u);

// Calls f(i, u) for each live particle of n, in ascending i. With a positive
// finite interval only the particles whose start lies within one life of
// `time` are examined, so a huge n costs nothing.
template <typename F>
void forEachLive(int n, double time, double interval, double life, F f);
}  // namespace particle

// n camera-facing copies of one display list.
class ParticleMesh : public BasicMeshRenderer {
public:
    ParticleMesh(VxDisplayList dl, double interval, double life, int n, std::shared_ptr<ParticleVector3d> position,
                 std::shared_ptr<ParticleAngle> angle, std::shared_ptr<ParticleVector3d> scale,
                 std::shared_ptr<ParticleColor> color);

    ParticleMesh& setTime(double t) { time = t; return *this; }
    ParticleMesh& addTime(double td) { time += td; return *this; }
    // Frames until the last particle dies: (n - 1) * interval + life.
    double getPlayTime() const { return (n - 1) * interval + life; }
    bool ends() const { return time >= getPlayTime(); }

    // Per live particle: scale, angle, position asked; billboard at the
    // position; colour asked and applied; the list called.
    void draw() const override;

    std::shared_ptr<ParticleVector3d> position;
    std::shared_ptr<ParticleAngle> angle;
    std::shared_ptr<ParticleVector3d> scale;
    std::shared_ptr<ParticleColor> color;
    int n;
    double time = 0.0;
    double life;
    double interval;
    VxDisplayList dl;
};

// n camera-facing ribbons along a position curve: the head runs out along
// the curve during the first `velocity` of a particle's life, the tail
// follows during the last.
class PolylineParticleMesh : public BasicMeshRenderer {
public:
    enum { MAX_RESOLUTION = 32 };

    PolylineParticleMesh(const VxMaterial& material, double interval, double life, double velocity,
                         int resolution, int n, std::shared_ptr<ParticleVector3d> position,
                         std::shared_ptr<ParticleAngle> scale, std::shared_ptr<ParticleColor> color);

    PolylineParticleMesh& setTime(double t) { time = t; return *this; }
    PolylineParticleMesh& addTime(double td) { time += td; return *this; }
    double getPlayTime() const { return (n - 1) * interval + life; }
    bool ends() const { return time >= getPlayTime(); }

    // The places along the curve of a particle's tail and head at age u.
    static void headAndTail(double u, double velocity, double& head, double& tail);

    // Per live particle: when 2 <= resolution <= 32 the ribbon points are
    // asked of `position` (tail first); then colour asked and applied,
    // half-width asked, the ribbon drawn. Another resolution asks no point
    // and draws no ribbon.
    void draw() const override;

    std::shared_ptr<ParticleVector3d> position;
    std::shared_ptr<ParticleAngle> scale;
    std::shared_ptr<ParticleColor> color;
    int n;
    double time = 0.0;
    double life;
    double interval;
    double velocity;
    int resolution;
    VxMaterial material;
};

// n camera-facing quads between two animated end points.
class StraightLineMesh : public BasicMeshRenderer {
public:
    struct Point {
        std::shared_ptr<ParticleVector3d> position;
        std::shared_ptr<ParticleAngle> width;  // half-width at this end
        std::shared_ptr<ParticleColor> color;
    };

    StraightLineMesh(int n, double interval, double life);

    // Adds td; true once the last band has died.
    bool addTime(double td);
    // The first point's position for particle 0 at t = 0.5.
    Vector3d getPosition() const override;
    void draw() const override;

    // The four vertices of band i at age u, with the viewing direction v.
    void makeQuad(int i, double u, const Vector3d& v, VxColoredVertex quad[4]) const;

    double time = 0.0;
    double interval;
    double life;
    int n;
    Point points[2];
    VxMaterial material;
};

// Fills v[0..3] with the quad from p0 to p1 facing along view: the
// positions p0 -/+ r0 m and p1 -/+ r1 m, m = view x (p1 - p0) made unit
// length safely ((1, 0, 0) when degenerate). Other fields stay.
template <typename V>
void createPlane(const Vector3d& view, const Vector3d& p0, const Vector3d& p1, double r0, double r1, V* v) {
    const Vector3d m = (view ^ (p1 - p0)).safeNormalized();
    const Vector3d a = p0 - m * r0, b = p0 + m * r0, c = p1 - m * r1, d = p1 + m * r1;
    v[0].mesh = Vector3(float(a.x), float(a.y), float(a.z));
    v[1].mesh = Vector3(float(b.x), float(b.y), float(b.z));
    v[2].mesh = Vector3(float(c.x), float(c.y), float(c.z));
    v[3].mesh = Vector3(float(d.x), float(d.y), float(d.z));
}

enum { MAX_POLYLINE_POINTS = 32 };

// The strip drawTexturedPolyline draws, with the viewing direction given:
// returns the vertex count 2n, or 0 (nothing written) unless
// 2 <= n <= 32. Point k is points[(k0 + k) % n], so a nonzero k0 reads
// the points as a ring whose oldest entry is at k0.
size_t buildTexturedPolyline(const Vector3d* points, size_t n, double r, const Vector3d& view, size_t k0,
                             VxTexturedVertex out[2 * MAX_POLYLINE_POINTS]);

// A camera-facing textured ribbon of half-width r through n points, u along
// it and v across; draws nothing unless 2 <= n <= 32.
void drawTexturedPolyline(const Vector3d* points, size_t n, double r, const VxMaterial& material, size_t k0);

template <typename F>
void particle::forEachLive(int n, double time, double interval, double life, F f) {
    if (n <= 0) return;
    int lo = 0, hi = n - 1;
    if (interval > 0.0 && std::isfinite(interval) && std::isfinite(time) && std::isfinite(life)) {
        // Live needs time - life < i * interval <= time; one index of slack
        // each side, the exact test below decides.
        const double a = (time - life) / interval - 1.0, b = time / interval + 1.0;
        if (b < 0.0) return;
        if (a > double(lo)) lo = a >= double(n) ? n : int(a);
        if (b < double(hi)) hi = int(b);
    }
    for (int i = lo; i <= hi; ++i) {
        double u;
        if (age(i, time, interval, life, u)) f(i, u);
    }
}

// Box figures of eight bones: hips, chest, head, both arms, both legs and
// the weapon in the right hand. Every figure faces +y with its body's
// centre at the origin; its animations are computed from key frames.
#include "figures.hpp"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "writers/armature.hpp"

namespace demodata {

// writeFigureArmature emits animations in this order. "talk" has no case in frameCount, so it
// takes the default 24 frames.
const std::vector<std::string> FIGURE_ANIMATIONS = {"stand", "run",  "attack", "knockback", "down",
                                                    "special", "talk", "lie",    "avoid"};
const char* const WEAPON_BONE = "weapon";

namespace {

// Index order is shared by BONE_NAMES, PARENT and the armature's bone records. Every parent index
// is lower than its child's.
enum Bone { HIPS, CHEST, HEAD, ARM_L, ARM_R, LEG_L, LEG_R, WEAPON, BONES };
const char* const BONE_NAMES[BONES] = {"hips", "chest", "head", "arm_l", "arm_r", "leg_l", "leg_r", "weapon"};
// -1 marks the root (the hips). The weapon hangs off the right arm, so it follows that arm's
// swing.
const int PARENT[BONES] = {-1, HIPS, CHEST, CHEST, CHEST, HIPS, HIPS, ARM_R};

// Palette cells.
enum Cell { SKIN, SHIRT, TROUSERS, HAIR, EYES, BLADE, HILT, BOOTS, ACCENT };

constexpr float PI = 3.14159265358979f;

// Where each joint sits at rest, for a figure of scale 1 and bulk b.
Vec3 jointOf(int bone, float b) {
    // Rest positions, before scaling. Bulk widens only x; heights stay fixed, and the caller
    // multiplies the whole vector by the figure's scale. For the golem (bulk 1.6, scale 1.3),
    // ARM_R comes out at x = 0.28 × 1.6 × 1.3 ≈ 0.58. The default case is WEAPON, at the right
    // hand.
    switch (bone) {
    case HIPS: return {0, 0, -0.05f};
    case CHEST: return {0, 0, 0.3f};
    case HEAD: return {0, 0, 0.55f};
    case ARM_L: return {-0.28f * b, 0, 0.48f};
    case ARM_R: return {0.28f * b, 0, 0.48f};
    case LEG_L: return {-0.12f * b, 0, -0.1f};
    case LEG_R: return {0.12f * b, 0, -0.1f};
    default: return {0.28f * b, 0, -0.05f};
    }
}

Vec3 scaled(const Vec3& v, float s) { return {v[0] * s, v[1] * s, v[2] * s}; }

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
};

// The half-angle form expects a unit axis. A turn of 2π gives w = -1: the same rotation as w = 1,
// with the opposite sign.
Quat axisAngle(float ax, float ay, float az, float angle) {
    const float s = std::sin(angle / 2);
    return {ax * s, ay * s, az * s, std::cos(angle / 2)};
}

// Hamilton product: applied to a vector, a * b turns by b first, then by a.
Quat operator*(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// One bone's change from rest: turns about x (pitch: forward for a limb
// that hangs down), y (roll: outwards for the left arm) and z (yaw), and a
// move in its parent's frame.
struct BonePose {
    // Angles are in radians. move is in world units, so callers scale it by the figure's scale.
    float rx = 0, ry = 0, rz = 0;
    Vec3 move = {0, 0, 0};
};
using Pose = std::array<BonePose, BONES>;

// Piecewise linear through (frame, value) keys, eased at each key.
float keys(float f, std::initializer_list<std::pair<float, float>> k) {
    // Keys must be in ascending frame order. Frames before the first key take its value, and
    // frames after the last key take the last value. Between keys, smoothstep u²(3−2u) eases each
    // key. Attack's ARM_R at f = 7 lies between (5, 3.4) and (9, 0.6): u = 0.5, e = 0.5, so the
    // value is 2.0. Two keys on the same frame never divide by zero, because the loop only enters
    // when f lies strictly after the previous key.
    auto it = k.begin();
    if (f <= it->first) return it->second;
    for (auto prev = it++; it != k.end(); prev = it++) {
        if (f <= it->first) {
            const float u = (f - prev->first) / (it->first - prev->first);
            const float e = u * u * (3 - 2 * u);
            return prev->second + (it->second - prev->second) * e;
        }
    }
    return (k.end() - 1)->second;
}

// Each animation is sampled at frames 0 to n−1. Names not listed here, "talk" among them, get 24.
int frameCount(const std::string& name) {
    if (name == "stand") return 40;
    if (name == "run") return 20;
    if (name == "attack") return 16;
    if (name == "knockback") return 12;
    if (name == "down") return 24;
    if (name == "special") return 30;
    if (name == "lie") return 4;
    if (name == "avoid") return 10;
    return 24;
}

// The pose of animation `name` at frame f of n.
Pose poseOf(const std::string& name, float f, float n, float scale) {
    // A default BonePose is the rest pose, so bones an animation never touches stay at rest.
    Pose p;
    // With run (n = 20) at f = 5, t = 0.25 and wave = 1, so LEG_L pitches by 0.8.
    const float t = f / n;  // a loop's last frame leads back to its first
    const float wave = std::sin(2 * PI * t);
    if (name == "stand") {
        p[CHEST].rx = 0.03f * wave;
        p[ARM_L].rx = 0.05f * wave;
        // The right arm rests at a pitch of 0.25 in most animations, and the keyed ones start and
        // end there, so they join without a jump.
        p[ARM_R].rx = 0.25f - 0.05f * wave;
        // The hips have no parent, so this bob moves the whole figure.
        p[HIPS].move[2] = 0.015f * scale * wave;
    } else if (name == "run") {
        p[LEG_L].rx = 0.8f * wave;
        p[LEG_R].rx = -0.8f * wave;
        p[ARM_L].rx = -0.7f * wave;
        p[ARM_R].rx = 0.3f + 0.6f * wave;
        p[CHEST].rx = -0.2f;
        // |wave| bounces the body twice per loop, at f = 5 and f = 15 of 20.
        p[HIPS].move[2] = 0.05f * scale * std::fabs(wave);
    } else if (name == "attack") {
        // The keys end at 15, the last of attack's 16 frames, so the final frame lands back at
        // rest.
        p[ARM_R].rx = keys(f, {{0, 0.25f}, {5, 3.4f}, {9, 0.6f}, {12, 0.6f}, {15, 0.25f}});
        p[CHEST].rz = keys(f, {{0, 0}, {5, 0.3f}, {9, -0.3f}, {12, -0.3f}, {15, 0}});
        p[CHEST].rx = keys(f, {{0, 0}, {5, 0.1f}, {9, -0.25f}, {15, 0}});
        // Lunges forward along +y, peaking at frame 9.
        p[HIPS].move[1] = keys(f, {{0, 0}, {9, 0.15f * scale}, {15, 0}});
        p[LEG_L].rx = keys(f, {{0, 0}, {9, 0.4f}, {15, 0}});
        p[LEG_R].rx = keys(f, {{0, 0}, {9, -0.3f}, {15, 0}});
    } else if (name == "knockback") {
        // Keys end at 11, knockback's last frame.
        p[CHEST].rx = keys(f, {{0, 0}, {3, 0.5f}, {11, 0}});
        p[HEAD].rx = keys(f, {{0, 0}, {3, 0.3f}, {11, 0}});
        p[ARM_L].rx = keys(f, {{0, 0}, {3, -0.5f}, {11, 0}});
        p[ARM_R].rx = keys(f, {{0, 0.25f}, {3, -0.3f}, {11, 0.25f}});
    } else if (name == "down") {
        // The hips pitch over until the body lies flat, then bounce once between frames 14 and 20
        // as they sink by 0.72 × scale.
        p[HIPS].rx = keys(f, {{0, 0}, {4, 0.3f}, {14, 1.5f}, {17, 1.4f}, {20, 1.5f}});
        p[HIPS].move[2] = keys(f, {{0, 0}, {14, -0.72f * scale}, {17, -0.66f * scale}, {20, -0.72f * scale}});
        p[ARM_L].ry = keys(f, {{0, 0}, {14, 1.2f}});
        p[ARM_R].ry = keys(f, {{0, 0}, {14, -1.2f}});
        p[HEAD].rx = keys(f, {{0, 0}, {10, -0.3f}, {16, 0.2f}});
    } else if (name == "special") {
        // Yaw makes a full turn by frame 22 and holds there. The height follows sin(π·k), where k
        // stays at 0 until frame 4 and then rises to 1 by frame 22, so the figure rises and comes
        // back down once. At k = 0.5 it reaches 0.35 × scale.
        p[HIPS].rz = keys(f, {{0, 0}, {4, -0.4f}, {22, 2 * PI}, {29, 2 * PI}});
        p[HIPS].move[2] = 0.35f * scale * std::sin(PI * keys(f, {{0, 0}, {4, 0}, {22, 1}}));
        p[ARM_R].ry = keys(f, {{0, 0}, {4, -1.5f}, {24, -1.5f}, {29, 0}});
        p[ARM_R].rx = keys(f, {{0, 0.25f}, {4, 1.2f}, {24, 1.2f}, {29, 0.25f}});
        p[ARM_L].ry = keys(f, {{0, 0}, {4, 1.5f}, {24, 1.5f}, {29, 0}});
        p[LEG_L].rx = keys(f, {{0, 0}, {6, 0.6f}, {20, 0.6f}, {26, 0}});
        p[LEG_R].rx = keys(f, {{0, 0}, {6, -0.2f}, {20, -0.2f}, {26, 0}});
    } else if (name == "lie") {
        // Still, as "down" ends: it loops without a move.
        return poseOf("down", float(frameCount("down") - 1), float(frameCount("down")), scale);
    } else if (name == "avoid") {
        // A quick crouching hop aside, arms out.
        const float hop = std::sin(PI * t);
        // hop = sin(πt) traces a single arc that peaks at frame 5 of 10. It does not loop. The
        // negative z sinks the hips into a crouch.
        p[HIPS].move[2] = -0.12f * scale * hop;
        p[CHEST].rx = 0.35f * hop;
        p[LEG_L].rx = 0.6f * hop;
        p[LEG_R].rx = -0.5f * hop;
        p[ARM_L].ry = 0.9f * hop;
        p[ARM_R].rx = 0.25f + 0.5f * hop;
    } else if (name == "talk") {
        // A roll of 2.4 raises the left arm, which gestures at twice the loop's frequency.
        p[ARM_L].ry = 2.4f + 0.3f * std::sin(4 * PI * t);
        p[HEAD].rx = -0.08f * wave;
        p[ARM_R].rx = 0.25f;
    }
    return p;
}

}  // namespace

// A scale of 1 gives a height of 1.8; the golem's scale of 1.3 gives 2.34.
float figureHeight(const FigureLook& look) { return 1.8f * look.scale; }

std::string writeFigureModel(const FigureLook& look) {
    // s scales every coordinate; b widens only x and y.
    const float s = look.scale, b = look.bulk;
    MeshBuilder m(writers::QDM_TEXTURE | writers::QDM_NORMAL | writers::QDM_WEIGHTS, look.name,
                  look.name + ".png");
    // Scales both corners by s, then passes the palette cell and the bone index on to
    // MeshBuilder::box.
    auto box = [&](Vec3 lo, Vec3 hi, int cell, Bone bone) { m.box(scaled(lo, s), scaled(hi, s), cell, bone); };
    // Trunk and head.
    box({-0.2f * b, -0.12f * b, -0.15f}, {0.2f * b, 0.12f * b, 0.05f}, TROUSERS, HIPS);
    box({-0.22f * b, -0.13f * b, 0.05f}, {0.22f * b, 0.13f * b, 0.5f}, SHIRT, CHEST);
    box({-0.23f * b, 0.05f * b, 0.3f}, {0.23f * b, 0.135f * b, 0.45f}, ACCENT, CHEST);
    box({-0.14f, -0.14f, 0.5f}, {0.14f, 0.14f, 0.8f}, SKIN, HEAD);
    box({-0.15f, -0.16f, 0.72f}, {0.15f, 0.1f, 0.86f}, HAIR, HEAD);
    // The eyes sit just in front of the head's +y face, where the figure looks.
    box({-0.09f, 0.14f, 0.63f}, {-0.04f, 0.16f, 0.69f}, EYES, HEAD);
    box({0.04f, 0.14f, 0.63f}, {0.09f, 0.16f, 0.69f}, EYES, HEAD);
    // Arms: sleeve above, hand below.
    for (int side : {-1, 1}) {
        const Bone bone = side < 0 ? ARM_L : ARM_R;
        // The signs flip for the left side, and min/max keep lo below hi. With side = −1 and b =
        // 1, the sleeve spans x from −0.34 to −0.22.
        const float x0 = side * 0.22f * b, x1 = side * 0.34f * b;
        box({std::min(x0, x1), -0.06f * b, 0.2f}, {std::max(x0, x1), 0.06f * b, 0.5f}, SHIRT, bone);
        // The hand is inset 0.01 on each side of the sleeve and hangs below it.
        box({std::min(x0, x1) + 0.01f, -0.05f * b, -0.02f}, {std::max(x0, x1) - 0.01f, 0.05f * b, 0.2f}, SKIN, bone);
    }
    // Legs and boots.
    for (int side : {-1, 1}) {
        const Bone bone = side < 0 ? LEG_L : LEG_R;
        const float x0 = side * 0.04f * b, x1 = side * 0.2f * b;
        box({std::min(x0, x1), -0.07f * b, -0.75f}, {std::max(x0, x1), 0.07f * b, -0.1f}, TROUSERS, bone);
        box({std::min(x0, x1) - 0.01f, -0.08f * b, -0.9f}, {std::max(x0, x1) + 0.01f, 0.14f * b, -0.75f}, BOOTS,
            bone);
    }
    // What the hands hold.
    const float hx = 0.28f * b;
    switch (look.weapon) {
    case FigureLook::SWORD:
        // Grip, crossguard, then a blade that points forward along +y to 0.95.
        box({hx - 0.03f, -0.06f, -0.09f}, {hx + 0.03f, 0.1f, -0.01f}, HILT, WEAPON);
        box({hx - 0.08f, 0.1f, -0.1f}, {hx + 0.08f, 0.14f, 0.0f}, HILT, WEAPON);
        box({hx - 0.015f, 0.14f, -0.07f}, {hx + 0.015f, 0.95f, -0.03f}, BLADE, WEAPON);
        break;
    case FigureLook::CLAWS:
        for (int side : {-1, 1})
            for (int k = -1; k <= 1; ++k) {
                const float x = side * hx + 0.035f * float(k);
                // Three blades per hand, 0.035 apart. The left claws follow ARM_L, and the right
                // claws the weapon bone.
                box({x - 0.01f, 0.0f, -0.06f}, {x + 0.01f, 0.25f, -0.02f}, BLADE, side < 0 ? ARM_L : WEAPON);
            }
        break;
    case FigureLook::FISTS:
        for (int side : {-1, 1})
            box({side * hx - 0.1f * b, -0.1f * b, -0.2f}, {side * hx + 0.1f * b, 0.1f * b, 0.02f}, ACCENT,
                side < 0 ? ARM_L : WEAPON);
        break;
    case FigureLook::STAFF:
        // A staff upright through the hand, z −0.85 to 0.9, capped by an ACCENT knob.
        box({hx - 0.025f, 0.05f, -0.85f}, {hx + 0.025f, 0.1f, 0.9f}, HILT, WEAPON);
        box({hx - 0.07f, 0.005f, 0.85f}, {hx + 0.07f, 0.145f, 0.99f}, ACCENT, WEAPON);
        break;
    }
    return writers::writeQdm({m.mesh});
}

std::string writeFigureArmature(const FigureLook& look) {
    const float s = look.scale, b = look.bulk;
    writers::ArmatureSpec spec;
    for (int i = 0; i < BONES; ++i) {
        writers::ArmatureBone bone;
        bone.name = BONE_NAMES[i];
        // 255 marks a bone with no parent.
        bone.parent = PARENT[i] < 0 ? 255u : unsigned(PARENT[i]);
        // The inverse of the rest transform: back from the joint to the origin.
        const Vec3 j = scaled(jointOf(i, b), s);
        // Sets the translation entries of the row-major 3×4 that writePropArmature fills as
        // identity.
        bone.offset[3] = -j[0];
        bone.offset[7] = -j[1];
        bone.offset[11] = -j[2];
        spec.bones.push_back(bone);
    }
    for (const std::string& name : FIGURE_ANIMATIONS) {
        writers::ArmatureAnim anim;
        anim.name = name;
        const int n = frameCount(name);
        // Each frame holds one PoseRecord per bone, in Bone order.
        for (int f = 0; f < n; ++f) {
            const Pose pose = poseOf(name, float(f), float(n), s);
            std::vector<writers::PoseRecord> frame;
            for (int i = 0; i < BONES; ++i) {
                const Vec3 j = scaled(jointOf(i, b), s);
                // The hips are placed relative to the origin, every other bone relative to its
                // parent's joint.
                const Vec3 from = PARENT[i] < 0 ? Vec3{0, 0, 0} : scaled(jointOf(PARENT[i], b), s);
                writers::PoseRecord r;
                // For the hero's right arm at rest: (0.28, 0, 0.48) − (0, 0, 0.3) = (0.28, 0,
                // 0.18).
                for (int k = 0; k < 3; ++k) r.location[k] = j[size_t(k)] - from[size_t(k)] + pose[size_t(i)].move[size_t(k)];
                // The pitch applies first, then the roll, then the yaw.
                const Quat q = axisAngle(0, 0, 1, pose[size_t(i)].rz) * axisAngle(0, 1, 0, pose[size_t(i)].ry) *
                               axisAngle(1, 0, 0, pose[size_t(i)].rx);
                // Stored in x, y, z, w order.
                r.rotation[0] = q.x;
                r.rotation[1] = q.y;
                r.rotation[2] = q.z;
                r.rotation[3] = q.w;
                frame.push_back(r);
            }
            anim.frames.push_back(frame);
        }
        spec.anims.push_back(anim);
    }
    return writers::writeArmature(spec);
}

// The demo's cast. Palettes: skin, shirt, trousers, hair, eyes, blade,
// hilt, boots, accent.
const std::vector<FigureLook>& castLooks() {
    // Built once, on the first call; the reference stays valid afterwards. Each palette lists nine
    // colours in Cell order.
    static const std::vector<FigureLook> looks = {
        {"hero", 1.0f, 1.0f, FigureLook::SWORD,
         {{236, 196, 160, 255}, {40, 90, 200, 255}, {60, 50, 40, 255}, {90, 50, 20, 255}, {20, 20, 30, 255},
          {220, 230, 240, 255}, {150, 110, 40, 255}, {80, 50, 30, 255}, {240, 200, 40, 255}}},
        {"mira", 0.95f, 0.9f, FigureLook::SWORD,
         {{244, 208, 176, 255}, {30, 150, 90, 255}, {230, 230, 220, 255}, {200, 60, 40, 255}, {20, 60, 30, 255},
          {200, 220, 255, 255}, {120, 120, 140, 255}, {60, 40, 30, 255}, {250, 250, 250, 255}}},
        {"imp", 0.75f, 1.1f, FigureLook::CLAWS,
         {{200, 60, 50, 255}, {120, 30, 40, 255}, {70, 20, 30, 255}, {40, 10, 10, 255}, {255, 240, 60, 255},
          {240, 240, 220, 255}, {0, 0, 0, 255}, {50, 20, 20, 255}, {250, 120, 40, 255}}},
        {"golem", 1.3f, 1.6f, FigureLook::FISTS,
         {{130, 130, 120, 255}, {100, 100, 95, 255}, {85, 85, 80, 255}, {60, 110, 60, 255}, {90, 220, 255, 255},
          {0, 0, 0, 255}, {0, 0, 0, 255}, {70, 70, 65, 255}, {150, 145, 130, 255}}},
        {"elder", 0.95f, 1.0f, FigureLook::STAFF,
         {{230, 190, 160, 255}, {110, 60, 150, 255}, {110, 60, 150, 255}, {235, 235, 235, 255}, {30, 30, 30, 255},
          {0, 0, 0, 255}, {120, 80, 40, 255}, {80, 50, 30, 255}, {250, 220, 90, 255}}},
    };
    return looks;
}

}  // namespace demodata

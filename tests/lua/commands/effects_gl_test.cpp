// The effect functions in a real window (Xvfb): what each of them returns,
// when each effect ends, which layer it is drawn in, and what rings,
// ribbons and hit lines put on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects_window.hpp"
#include "zarv/curves.hpp"
#include "zarv/lua_kinds.hpp"

namespace {

using namespace effectswindow;
using standins::enter;
using standins::update;
using Event = Animator::Event;

// Kind names as Lua::kindNameOf reports them, one per type a function may hand back, compared as
// strings below.
const char* const COMMAND = ZARV_LUA_KIND("std::shared_ptr<Command>");
const char* const NODE = ZARV_LUA_KIND("std::shared_ptr<NodeAnimator>");
const char* const FACTORY = ZARV_LUA_KIND("std::shared_ptr<AnimatorFactory>");
const char* const MESH = ZARV_LUA_KIND("std::shared_ptr<BasicMeshRenderer>");
const char* const LIST = ZARV_LUA_KIND("std::shared_ptr<VxDisplayListInstance>");
const char* const MATERIAL = ZARV_LUA_KIND("std::shared_ptr<VxDynamicMaterial>");
const char* const POINT = ZARV_LUA_KIND("std::shared_ptr<StraightLineMesh::Point>");
// Stands for a call that returns no values at all (table.pack gives n = 0).
const char* const NOTHING = "no value";
// Stands for a call that returns a value equal to the global `mesh`, which here only
// setColorOfDLMesh(mesh, ...) does.
const char* const FIRST = "its first argument";

// Lists the roles a command answers itself: each Animator::Type for which find() returns the
// command itself, space-separated, e.g. "POSITION ANGLE TRANSFORM".
std::string rolesOf(const Command& c) {
    // The names must stay in the order of the Animator::Type values, since the loop indexes them
    // by type number.
    static const char* const names[] = {"POSITION", "PREVIOUS_POSITION", "VELOCITY", "INPUT", "TIMER", "ANIMATION",
                                        "ANGLE", "ARMATURE", "MESH", "TRANSFORM", "ATTACKER"};
    std::string s;
    for (int t = 0; t < Animator::TYPE_TOTAL; ++t)
        if (c.find(Animator::Type(t)) == &c) s += (s.empty() ? "" : " ") + std::string(names[t]);
    return s;
}

// Every function of the effect topics with valid arguments: the kind of
// what it returns and, for commands, the roles the command answers.
TEST_F(EffectsGL, EachFunctionReturnsItsKind) {
    // Globals the cases refer to: a skin and its rotation command for createSubMesh, a material, a
    // line point, a display-list mesh, and `node` added under `scene`.
    host->ok("skin = commands.createSkinMesh('" + sprite.armature + "', '" + sprite.model + "')\n"
             "rot = commands.addZRotation(skin)\n"
             "m = commands.createDynamicTextureMaterial()\n"
             "p = commands.createEffectLinePoint(at, zero, white)\n"
             "mesh = commands.dlToMesh(dl)\n"
             "commands.addChild(scene, node)");
    const std::string S = "'" + sprite.armature + "', '" + sprite.model + "'";
    const std::string P = "at, zero, one, white";
    const struct {
        std::string call;
        const char* kind;
        const char* roles;
    } cases[] = {
        {"commands.addBillboardRotation(renderer)", COMMAND, "POSITION ANGLE TRANSFORM"},
        {"commands.addBillboardRotationToCommand(renderer)", COMMAND, "POSITION ANGLE TRANSFORM"},
        {"commands.addBillboardRotationToMesh(blank)", COMMAND, "POSITION ANGLE TRANSFORM"},
        {"commands.addNoRotation(renderer)", COMMAND, "POSITION ANGLE TRANSFORM"},
        {"commands.addCursorRotation(blank)", COMMAND, "POSITION ANGLE TRANSFORM"},
        {"commands.addZRotationToCommand(renderer, 1)", COMMAND, "POSITION ANGLE TRANSFORM"},
        {"commands.syncTransform(maker)", COMMAND, ""},
        {"commands.addYRotationToMesh(blank)", MESH, nullptr},
        {"commands.changeRotationScale(commands.createZRotationTransform(blank), zero, one)", COMMAND, ""},
        {"commands.changeRotationScaleOfCommand(rot, zero, one)", COMMAND, ""},
        {"commands.createZRotationTransform(blank)", MESH, nullptr},
        {"commands.createXRotationTransform(blank)", MESH, nullptr},
        {"commands.createBillboardRotationTransform(blank)", MESH, nullptr},
        {"commands.addZRotationToItem(blank)", COMMAND, "ANGLE TRANSFORM"},
        {"commands.addBillboardRotationToItem(blank)", COMMAND, "POSITION ANGLE TRANSFORM"},
        {"commands.createSkinnedBillboard(" + S + ", 1)", NODE, nullptr},
        {"commands.createSubMesh(square, skin, rot)", COMMAND, ""},
        {"commands.renderShadow(0.5)", COMMAND, ""},
        {"commands.loadDL(square)", LIST, nullptr},
        {"commands.loadAlphaDL(square, 3)", LIST, nullptr},
        {"commands.renderDL(dl)", COMMAND, "MESH"},
        {"commands.dlToMesh(dl)", MESH, nullptr},
        {"commands.createDLMesh(square)", MESH, nullptr},
        {"commands.setColorOfDLMesh(mesh, 255)", FIRST, nullptr},
        {"commands.drawXOR(node, renderer)", COMMAND, ""},
        {"commands.createDiamondDL(1, 2, 0, 0)", LIST, nullptr},
        {"commands.createShineDL(0.2, 1, 0, 0)", LIST, nullptr},
        {"commands.createSmokeDL(0, 4294967295)", LIST, nullptr},
        {"commands.createDynamicTextureMaterial()", MATERIAL, nullptr},
        {"commands.setDynamicTextureMaterial(m, png)", NOTHING, nullptr},
        {"commands.animateTexture(m, 1000, {png})", COMMAND, ""},
        {"commands.createParticle(dl, 5, 2, 10, " + P + ")", FACTORY, nullptr},
        {"commands.createAlphaParticle(dl, 5, 2, 10, " + P + ")", FACTORY, nullptr},
        {"commands.createParticleCommand(dl, 2, 10, 5, " + P + ")", COMMAND, "POSITION ANIMATION ANGLE TRANSFORM"},
        {"commands.renderPolylineParticle(png, 0, 1, 10, 0.5, 8, 1, alongX, thick, white)", COMMAND,
         "ANIMATION MESH"},
        {"commands.renderParticle(dl, 5, 2, 10, " + P + ")", COMMAND, "ANIMATION MESH"},
        {"commands.createSmoke(0, 4294967295, 5, 2, 10, " + P + ")", FACTORY, nullptr},
        {"commands.createRingMesh(3, 1, 20, 0, 0, 1)", FACTORY, nullptr},
        {"commands.createCollisionRing(3, 1, 20, 0, 0, 1)", NODE, nullptr},
        {"commands.renderRingMesh(3, 1, 20, 0, 0, 1)", COMMAND, "ANIMATION MESH"},
        {"commands.createEffectLinePoint(at, zero, white)", POINT, nullptr},
        {"commands.createEffectLine(3, 2, 4, p, p)", FACTORY, nullptr},
        {"commands.launchEffect(node, maker, commands.createVector(0, 0, 0))", NOTHING, nullptr},
    };
    // Pins the number of cases, so a function added to or dropped from the table is noticed.
    EXPECT_EQ(std::size(cases), 43u);
    lua_State* L = host->L();
    for (const auto& k : cases) {
        // table.pack keeps the count even when there are no values or nils; `same` flags a result
        // equal to `mesh`.
        host->ok("local t = table.pack(" + k.call + ")\nn, r = t.n, t[1]\nsame = r == mesh");
        // Count 0 gives NOTHING, a result equal to `mesh` gives FIRST, and anything else is named
        // by its Lua kind.
        const std::string kind = host->number("n") == 0 ? NOTHING : host->boolean("same") ? FIRST : [L] {
            lua_getglobal(L, "r");
            std::string s = Lua::kindNameOf(L, -1);
            lua_pop(L, 1);
            return s;
        }();
        EXPECT_EQ(kind, k.kind) << k.call;
        // Roles are checked only where the case names them and the value really is a command; an
        // empty string means no role at all.
        if (k.roles && kind == COMMAND) {
            EXPECT_EQ(rolesOf(*host->command("r")), k.roles) << k.call;
        }
        if (kind != NOTHING) {
            // Every function that returns something returns exactly one value.
            EXPECT_EQ(host->number("n"), 1.0) << k.call;
        }
    }
}

// An effect in the scene: the update on which it has left.
int leavesOn(luahost::Host& h, const std::shared_ptr<NodeAnimator>& e, double td) {
    // The effect is made a Lua global so the chunk can add it to the scene.
    h.set("e", e);
    h.ok("commands.addChild(scene, e)");
    for (int u = 1; u <= 100; ++u) {
        // The host steps the whole scene by `td`, just as the frame loop would.
        h.update(td);
        // Leaving shows as losing the parent; the result counts updates from 1.
        if (!e->parent) return u;
    }
    // Zero means the effect was still there after 100 updates.
    return 0;
}

// Particle runs end at (n - 1) * interval + life, rings once their time
// passes the life, lines at (n - 1) * interval + life, the billboard at its
// last frame.
TEST_F(EffectsGL, EachEffectEndsWhenItsRunIsOver) {
    const std::string P = "at, zero, one, white";
    host->ok("particle5 = commands.createParticle(dl, 5, 2, 10, " + P + ")\n"
             "alpha5 = commands.createAlphaParticle(dl, 5, 2, 10, " + P + ")\n"
             "smoke5 = commands.createSmoke(0, 4294967295, 5, 2, 10, " + P + ")\n"
             "ring20 = commands.createRingMesh(3, 1, 20, 0, 0, 1)\n"
             "p = commands.createEffectLinePoint(at, zero, white)\n"
             "line3 = commands.createEffectLine(3, 2, 4, p, p)");
    host->enter();
    // Each maker builds a fresh node when called, so no case reuses another case's effect.
    auto fromFactory = [this](const char* f) { return [this, f] { return host->factory(f)->create(); }; };
    auto fromLua = [this](const std::string& chunk) {
        return [this, chunk] {
            host->ok("made = " + chunk);
            return host->node("made");
        };
    };
    const struct {
        const char* what;
        std::function<std::shared_ptr<NodeAnimator>()> make;
        double td;
        int leaves;
    } cases[] = {
        {"particles 5/2/10", fromFactory("particle5"), 1.0, 18},
        {"particles at half steps", fromFactory("particle5"), 0.5, 36},
        {"alpha particles", fromFactory("alpha5"), 1.0, 18},
        {"smoke", fromFactory("smoke5"), 1.0, 18},
        {"ring of life 20", fromFactory("ring20"), 1.0, 21},
        {"ring at half steps", fromFactory("ring20"), 0.5, 41},
        {"collision ring", fromLua("commands.createCollisionRing(3, 1, 20, 0, 0, 1)"), 1.0, 21},
        {"line 3/2/4", fromFactory("line3"), 1.0, 8},
        {"billboard of 10 frames", fromLua(sprite.billboard(sprite.armature)), 1.0, 9},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(leavesOn(*host, k.make(), k.td), k.leaves) << k.what;
    }
}

// In a machine whose clock the standard updater runs: the particle
// renderer ends its machine when the clock reaches the run's end (the
// clock's own length being longer), the particle command when the clock
// wraps at the run's end; the ring command when the clock reaches the life.
TEST_F(EffectsGL, ClockDrivenEffectsEndTheirMachine) {
    const std::string P = "at, zero, one, white";
    const struct {
        std::string commands;
        int leaves;
    } cases[] = {
        {"commands.createAnimationTimes({100}), commands.renderParticle(dl, 5, 2, 10, " + P + ")", 19},
        {"commands.createParticleCommand(dl, 2, 10, 5, " + P + ")", 19},
        {"commands.createAnimationTimes({100}), commands.renderRingMesh(3, 1, 20, 0, 0, 1)", 21},
    };
    for (const auto& k : cases) {
        // The timer and its standard updater come first in the list, so the clock has advanced
        // before the effect commands read it on each update.
        host->ok("m = machine.createMachine()\n"
                 "list = commands.createCommandList()\n"
                 "for _, c in ipairs({commands.createTimer(0), commands.createStandardTimerUpdater(), " +
                 k.commands + "}) do commands.addToCommandList(list, c) end\n"
                 "machine.setCommandToMachine(m, list)");
        host->enter();
        // A run end of 18 shows as the machine gone on update 19, and the ring's life of 20 as
        // gone on 21; the clock length of 100 is longer than both, so no wrap happens first.
        EXPECT_EQ(leavesOn(*host, host->node("m"), 1.0), k.leaves) << k.commands;
    }
}

TEST_F(EffectsGL, ParticleCommandsFollowTheNodesClock) {
    const std::string P = "at, zero, one, white";
    // The command takes interval 2, life 10 and count 5 in a different argument order, so it has
    // the same run of 18 as the renderer.
    host->ok("r = commands.renderParticle(dl, 5, 2, 10, " + P + ")\n"
             "c = commands.createParticleCommand(dl, 2, 10, 5, " + P + ")");
    auto r = host->command("r"), c = host->command("c");
    // The run's length is the same for any index, negative ones included.
    for (int index : {0, 3, -2}) {
        EXPECT_EQ(r->getAnimationTimeOf(index), 18.0);
        EXPECT_EQ(c->getAnimationTimeOf(index), 18.0);
    }
    // The renderer ends once the clock reaches 18, even if an event arrives before that; the
    // command ignores the time and ends only when the clock reports LOOP.
    const struct {
        Event event;
        double time;
        Timer::Event clock;
        Animator::ExecuteResult renderer, command;
    } cases[] = {
        {enter(), 30, Timer::NONE, Animator::CONTINUE, Animator::CONTINUE},
        {update(1), 17.9, Timer::NONE, Animator::CONTINUE, Animator::CONTINUE},
        {update(1), 18.0, Timer::NONE, Animator::DONE, Animator::CONTINUE},
        {update(1), 2.0, Timer::LOOP, Animator::CONTINUE, Animator::DONE},
        {Event(Event::LEAVE), 2.0, Timer::NONE, Animator::IGNORED, Animator::CONTINUE},
    };
    for (const auto& k : cases) {
        // The node's clock is set directly, so each row controls exactly what both commands read.
        node->timer.current.time = k.time;
        node->timer.current.event = k.clock;
        EXPECT_EQ(r->executeCommand(*node, k.event), k.renderer) << k.event.type << " " << k.time;
        EXPECT_EQ(c->executeCommand(*node, k.event), k.command) << k.event.type << " " << k.time;
    }
    // The renderer only provides a mesh for another command to draw, so RENDER is ignored.
    EXPECT_EQ(r->executeCommand(*node, Event(Event::RENDER)), Animator::IGNORED) << "draws nothing itself";
}

// The layer each effect is drawn in, seen by when its pixel lights up.
TEST_F(EffectsGL, EachEffectIsDrawnInItsLayer) {
    const std::string P = "at, zero, one, white";
    host->ok("alphaParticle = commands.createAlphaParticle(dl, 1, 1, 10, " + P + ")\n"
             "particle = commands.createParticle(dl, 1, 1, 10, " + P + ")\n"
             "smoke = commands.createSmoke(4294967295, 0, 1, 1, 10, " + P + ")\n"
             "ring = commands.createRingMesh(1, 1, 20, 4294967295, 4294967295, 1)\n"
             "line = commands.createEffectLine(1, 1, 10, commands.createEffectLinePoint(left, thick, white), "
             "commands.createEffectLinePoint(right, thick, white))\n"
             "alphaSprite = " + sprite.billboard(sprite.armature, "true") + "\n"
             "sprite = " + sprite.billboard(sprite.armature, "false") + "\n"
             "collision = commands.createCollisionRing(1, 1, 20, 4294967295, 4294967295, 1)\n"
             "ribbon = commands.renderPolylineParticle(png, 0, 1, 10, 0.5, 8, 1, alongX, thick, white)\n"
             "command = commands.createParticleCommand(dl, 1, 10, 1, " + P + ")\n"
             "cursor = commands.addCursorRotation(commands.createDLMesh(square))");
    // Some names hold nodes and others factories; a factory is asked for a fresh node.
    auto nodeOf = [this](const char* name) -> std::shared_ptr<NodeAnimator> {
        lua_getglobal(host->L(), name);
        const bool isNode = Lua::kindNameOf(host->L(), -1) == NODE;
        lua_pop(host->L(), 1);
        return isNode ? host->node(name) : host->factory(name)->create();
    };
    // Particles, lines and sprites are probed at the origin; rings at x = 0.8, inside their band.
    const Point centre = project(Vector3d(0, 0, 0)), ringBand = project(Vector3d(0.8, 0, 0));
    // Rings are shown ten frames into their life, under a parent.
    const struct {
        const char* name;
        Point point;
        double steps;
        int layer;
    } nodes[] = {
        {"alphaParticle", centre, 0, VxGLL_ALPHA}, {"particle", centre, 0, VxGLL_MIDDLE},
        {"smoke", centre, 0, VxGLL_MIDDLE},        {"ring", ringBand, 10, VxGLL_MIDDLE},
        {"line", centre, 0, VxGLL_MIDDLE},         {"alphaSprite", centre, 0, VxGLL_ALPHA},
        {"sprite", centre, 0, VxGLL_MIDDLE},       {"collision", ringBand, 10, VxGLL_MIDDLE},
    };
    for (const auto& k : nodes) {
        auto e = nodeOf(k.name);
        // Parented under the fixture node, the same way an effect sits in a scene.
        node->addChild(e, 0.0);
        e->execute(enter());
        if (k.steps > 0) e->execute(update(k.steps));
        EXPECT_EQ(layerOf([&] { e->execute(Event(Event::RENDER)); }, k.point), k.layer) << k.name;
        // Removed again so the next case's pixel is not already lit.
        NodeAnimator::terminate(e);
    }
    const struct {
        const char* name;
        int layer;
    } commands[] = {{"ribbon", VxGLL_ALPHA}, {"command", VxGLL_MIDDLE}, {"cursor", VxGLL_FRONT}};
    // A time of 5 puts the ribbon's particle at half its life, so its curve is drawn.
    node->timer.current.time = 5;
    for (const auto& k : commands) {
        auto c = host->command(k.name);
        c->executeCommand(*node, update(1));
        EXPECT_EQ(layerOf([&] { c->executeCommand(*node, Event(Event::RENDER)); }, centre), k.layer) << k.name;
    }
}

// Seen from above, a flat ring shows its band; from below culling hides
// it. An upright ring is drawn twice, mirrored, so it shows from either
// side. Ten frames into a life of 20, a ring of radius 3 and width 1 has
// the band from 1 to 2.
TEST_F(EffectsGL, RingsShowTheirBandFromTheSidesTheyFace) {
    const RGB RED = {255, 0, 0};
    const struct {
        int direction;
        Vector3d view;
        Vector3d inBand;
        RGB seen;
    } cases[] = {
        {1, {0, 0.6, -0.8}, {1.5, 0, 0}, RED},   {1, {0, -0.6, -0.8}, {1.5, 0, 0}, RED},
        {1, {0, 0.6, 0.8}, {1.5, 0, 0}, BLACK},  {0, {0, 0.6, -0.8}, {0, 0, 1.5}, RED},
        {0, {0, -0.6, -0.8}, {0, 0, 1.5}, RED},  {2, {0, -0.6, 0.8}, {-1.5, 0, 0}, RED},
    };
    for (const auto& k : cases) {
        look(k.view);
        // The colour number is passed for both colours; the cases expect the band to read as RED.
        host->ok("f = commands.createRingMesh(3, 1, 20, 4278190335, 4278190335, " + std::to_string(k.direction) + ")");
        auto ring = host->factory("f")->create();
        ring->execute(enter());
        // Ten frames into a life of 20 the band runs from 1 to 2, so 1.5 is inside it and 1.5 x
        // 1.6 = 2.4 is beyond it.
        ring->execute(update(10));
        const auto seen = frame([&] { ring->execute(Event(Event::RENDER)); },
                                {project(k.inBand), project(Vector3d(0, 0, 0)), project(k.inBand * 1.6)});
        EXPECT_EQ(seen[0], k.seen) << k.direction << " from " << k.view.y << ", " << k.view.z;
        EXPECT_EQ(seen[1], BLACK) << "the hole";
        EXPECT_EQ(seen[2], BLACK) << "beyond the band";
    }
}

// A ring whose life is not positive draws nothing, whatever its time: with
// life -10 at time -5 the formulas would give a band from 1 to 2.
TEST_F(EffectsGL, ARingWithoutALifeDrawsNothing) {
    look(Vector3d(0, 0, -1));
    // The ring renderer has life -10 and is drawn through an unturned command, the usual way a
    // renderer's mesh reaches the screen.
    host->ok("r = commands.renderRingMesh(3, 1, -10, 4278190335, 4278190335, 1)\n"
             "c = commands.addNoRotation(r)");
    auto r = host->command("r"), c = host->command("c");
    node->timer.current.time = -5;
    // Time -5 is within the formulas' range, yet a life that is not positive ends the command at
    // once.
    EXPECT_EQ(r->executeCommand(*node, update(1)), Animator::DONE);
    EXPECT_EQ(frame([&] { c->executeCommand(*node, Event(Event::RENDER)); }, {project(Vector3d(1.5, 0, 0))})[0], BLACK);
}

// A hit line's ends are in its node's frame: moving or turning the node
// moves the band drawn.
TEST_F(EffectsGL, AHitLineFollowsItsNode) {
    look(Vector3d(0, 0, -1));
    host->ok("f = commands.createEffectLine(1, 1, 10, commands.createEffectLinePoint(left, thick, white), "
             "commands.createEffectLinePoint(right, thick, white))");
    auto line = host->factory("f")->create();
    line->execute(enter());
    // Probe points at x = +2 and -2, and one 0.45 above the left point that only a band along y
    // would cover.
    const std::vector<Point> points = {project(Vector3d(2, 0, 0)), project(Vector3d(-2, 0, 0)),
                                       project(Vector3d(-2, 0.45, 0))};
    const struct {
        Vector3d at;
        double angle;
        RGB right, left, leftAbove;
    } cases[] = {
        {{2, 0, 0}, 1.5707963267948966, {255, 255, 255}, BLACK, BLACK},
        {{-2, 0, 0}, 1.5707963267948966, BLACK, {255, 255, 255}, BLACK},
        {{-2, 0, 0}, 0.0, BLACK, {255, 255, 255}, {255, 255, 255}},  // the band now runs along y
    };
    for (const auto& k : cases) {
        // Position and angle are set on the node itself between frames; the line's ends are given
        // in the node's frame.
        line->setPosition(k.at);
        // At pi/2 the band lies along x through the node; at 0 it turns to run along y.
        line->setAngle(Angle(k.angle));
        const auto seen = frame([&] { line->execute(Event(Event::RENDER)); }, points);
        EXPECT_EQ(seen[0], k.right) << k.at.x << " " << k.angle;
        EXPECT_EQ(seen[1], k.left) << k.at.x << " " << k.angle;
        EXPECT_EQ(seen[2], k.leftAbove) << k.at.x << " " << k.angle;
    }
}

// Ribbons are drawn along the curve in the frame of the node that rendered
// them last; before any render, and once that node has left, the curve's
// own values stand.
TEST_F(EffectsGL, RibbonsAreDrawnInTheFrameOfTheirNode) {
    look(Vector3d(0, 0, -1));
    host->ok("c = commands.renderPolylineParticle(png, 0, 1, 10, 0.5, 8, 1, alongX, thick, white)");
    auto c = host->command("c");
    auto mesh = c->getMesh();
    auto walker = std::make_shared<standins::Walker>();
    walker->timer.current.time = 5;  // one particle at half its life: the whole curve
    const std::vector<Point> points = {project(Vector3d(0, 0, 0)), project(Vector3d(3, 0, 0))};
    // Pushes the mesh straight into the alpha layer at the origin, bypassing the command, to show
    // where the curve sits on its own.
    auto direct = [&] { testsupport::sharedLoop().push(Vector3d(0, 0, 0), VxGLL_ALPHA, mesh); };
    // ENTER alone does not tie the curve to the walker, so the direct draw still shows it about
    // the origin.
    c->executeCommand(*walker, enter());
    auto seen = frame(direct, points);
    EXPECT_EQ(seen[0], (RGB{255, 255, 255})) << "the curve as it is, about the origin";
    EXPECT_EQ(seen[1], BLACK);
    walker->position = Vector3d(3, 0, 0);
    // A RENDER by the walker at (3, 0, 0) draws the curve about the walker.
    seen = frame([&] { c->executeCommand(*walker, Event(Event::RENDER)); }, points);
    EXPECT_EQ(seen[0], BLACK);
    EXPECT_EQ(seen[1], (RGB{255, 255, 255})) << "about the node";
    // LEAVE is ignored and does not reset the curve's frame itself.
    EXPECT_EQ(c->executeCommand(*walker, Event(Event::LEAVE)), Animator::IGNORED);
    // Once the walker is destroyed the curve falls back to its own values, even though LEAVE did
    // nothing.
    walker.reset();
    seen = frame(direct, points);
    EXPECT_EQ(seen[0], (RGB{255, 255, 255})) << "the node has gone: the curve as it is";
    EXPECT_EQ(seen[1], BLACK);
}

// Two nodes of one factory keep their own clocks over one shared curve.
TEST_F(EffectsGL, NodesOfOneFactoryShareTheirCurvesNotTheirClocks) {
    CurveLog log;
    // The colour curve logs each time it is evaluated, under the name "c", so the ages asked of it
    // can be read back.
    host->setShared<ParticleColor>("logged", std::make_shared<RecColor>(&log, "c"));
    host->ok("f = commands.createParticle(dl, 1, 1, 10, at, zero, one, logged)");
    // Both nodes come from one factory and share the logged curve.
    auto a = host->factory("f")->create(), b = host->factory("f")->create();
    a->execute(enter());
    b->execute(enter());
    // Different steps, 2 and 5, with life 10 should give ages 0.2 and 0.5 if each node keeps its
    // own clock.
    a->execute(update(2));
    b->execute(update(5));
    frame([&] {
        a->execute(Event(Event::RENDER));
        b->execute(Event(Event::RENDER));
    }, {});
    std::vector<double> ages;
    for (const auto& e : log.of("c")) ages.push_back(e.t);
    // Sorted because the test does not fix which node's evaluation is logged first.
    std::sort(ages.begin(), ages.end());
    EXPECT_EQ(ages, (std::vector<double>{0.2, 0.5}));
}

}  // namespace

// Placing and drawing in a real window (Xvfb): where the rotation
// commands put their mesh (read from the model-view matrix a probe mesh
// sees), item indicators, display-list drawables and the small renderers,
// sub-models, and dynamic textures.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects_window.hpp"
#include "lua/commands/item_rotations.hpp"
#include "zarv/dlmesh.hpp"
#include "zarv/skinned.hpp"

namespace {

using namespace effectswindow;
using standins::enter;
using standins::update;
using Event = Animator::Event;
using Matrix16 = std::array<double, 16>;

// Used for the expected billboard turn of angle minus pi/2 and for the item marker's expected
// angle of 1000 pi / 1024.
constexpr double PI = 3.141592653589793;
// The golden angle in radians; the expected shaken position in the rotation test points at twice
// this angle from the node.
constexpr double GOLDEN = 2.399963229728653;
// Pixel value read back where an uncoloured white square or mesh is drawn; BLACK is what an empty
// spot reads.
const RGB WHITE = {255, 255, 255};

// Records the model-view matrix at each draw.
struct Probe : BasicMeshRenderer {
    // Each call appends one matrix, so after a frame `seen` holds one entry per draw in draw
    // order; tests clear it before the frame they check.
    void draw() const override {
        Matrix16 m;
        // glGetDoublev returns the matrix in OpenGL's column-major order, so elements 12, 13 and
        // 14 are the translation and 0..2, 4..6, 8..10 the turn and scale columns.
        glGetDoublev(GL_MODELVIEW_MATRIX, m.data());
        seen.push_back(m);
    }
    // Mutable because draw() is const; the probe is shared with commands through shared_ptr, so
    // the vector outlives any one draw.
    mutable std::vector<Matrix16> seen;
};

// The model-view matrix that a drawable placed at p without turning sees.
Matrix16 placedAt(const Vector3d& p) {
    // A fresh probe, so the reference draw never adds to a probe a test is watching.
    auto probe = std::make_shared<Probe>();
    // The reference goes through the same kind of transform and frame as the commands under test,
    // so the camera's view is already folded into the matrix and no test needs to know the view
    // itself.
    auto t = std::make_shared<NoRotationTransform>(probe);
    t->location = p;
    frame([&] { mesh::show(t); }, {});
    // at(0) throws if nothing was drawn, so a frame that skips the probe fails the test instead of
    // reading an empty vector.
    return probe->seen.at(0);
}

::testing::AssertionResult translatedLike(const Matrix16& got, const Matrix16& want) {
    // Only the translation column is compared, with a tolerance of 1e-5, so a billboard's extra
    // turn does not affect this check.
    for (int k = 12; k < 15; ++k)
        if (std::fabs(got[size_t(k)] - want[size_t(k)]) > 1e-5)
            return ::testing::AssertionFailure() << "translation " << got[12] << ", " << got[13] << ", " << got[14]
                                                 << " instead of " << want[12] << ", " << want[13] << ", " << want[14];
    // The failure message prints both translations, which shows how far off a shaken or unshaken
    // draw landed.
    return ::testing::AssertionSuccess();
}

// A camera-facing turn of b in the screen plane (unit scale).
::testing::AssertionResult facesTheViewerTurnedBy(const Matrix16& m, double b) {
    // Expected upper 3x3 in column-major order: the first column is (cos b, sin b, 0) and the
    // second (-sin b, cos b, 0), a pure turn about the screen's Z with unit scale. With b = 0 this
    // is the identity, meaning the view's own rotation has been cancelled.
    const double want[9] = {std::cos(b), std::sin(b), 0, -std::sin(b), std::cos(b), 0, 0, 0, 1};
    // Maps the nine expected values to their matrix indices, skipping 3, 7 and 11 (the bottom row)
    // and the translation column.
    const int at[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int k = 0; k < 9; ++k)
        if (std::fabs(m[size_t(at[k])] - want[k]) > 1e-6)
            return ::testing::AssertionFailure() << "element " << at[k] << " is " << m[size_t(at[k])];
    return ::testing::AssertionSuccess();
}

// With the node at (1, 2, 0) and a pause of 2.5 the unturned and
// camera-facing commands draw 0.25 away in the direction 2 x the golden
// angle; the cursor is never shaken; the billboard turns by a - pi/2.
TEST_F(EffectsGL, RotationCommandsPlaceTheirMeshAtTheNode) {
    // The same probe serves both as the Lua global "probe" for the mesh commands and as the
    // renderer's mesh for the commands that wrap `renderer`, so every case draws into it.
    auto probe = std::make_shared<Probe>();
    host->setShared<BasicMeshRenderer>("probe", probe);
    renderer->mesh = probe;
    // With 2 x GOLDEN = 4.79993, cos is about 0.0875 and sin about -0.9962, so `shaken` is about
    // (1.0219, 1.7510, 0).
    const Vector3d at(1, 2, 0), shaken = at + Vector3d(0.25 * std::cos(2 * GOLDEN), 0.25 * std::sin(2 * GOLDEN), 0);
    // Each case gives the Lua constructor, where its mesh should be drawn and whether it should
    // face the viewer.
    const struct {
        const char* make;
        Vector3d drawnAt;
        bool billboard;
    } cases[] = {
        {"commands.addNoRotation(renderer)", shaken, false},
        {"commands.addBillboardRotation(renderer)", shaken, true},
        {"commands.addBillboardRotationToCommand(renderer)", shaken, true},
        {"commands.addBillboardRotationToMesh(probe)", shaken, true},
        {"commands.addCursorRotation(probe)", at, true},
    };
    // The node's position and pause are set once for all cases; the shaken position above is what
    // the test expects them to produce.
    node->position = at;
    node->pause = 2.5;
    for (const auto& k : cases) {
        // Reassigning the global `c` replaces the previous case's command.
        host->ok(std::string("c = ") + k.make);
        auto c = host->command("c");
        // With angle 1.0 a billboard is expected to turn by 1 - pi/2, about -0.5708 radians.
        c->setAngle(Angle(1.0));
        // The probe collects draws from every case, so it is emptied before each frame.
        probe->seen.clear();
        frame([&] { c->executeCommand(*node, Event(Event::RENDER)); }, {});
        // An ASSERT inside the loop returns from the test, so a wrong draw count stops the
        // remaining cases as well.
        ASSERT_EQ(probe->seen.size(), 1u) << k.make;
        const Matrix16 want = placedAt(k.drawnAt);
        EXPECT_TRUE(translatedLike(probe->seen[0], want)) << k.make;
        if (k.billboard) {
            EXPECT_TRUE(facesTheViewerTurnedBy(probe->seen[0], 1.0 - PI / 2)) << k.make;
        } else {
            // For the unturned command every element except the translation and bottom row must
            // match an unturned placement, so the angle set above has no effect on its turn.
            for (int e = 0; e < 12; ++e) {
                EXPECT_NEAR(probe->seen[0][size_t(e)], want[size_t(e)], 1e-6) << e;
            }
        }
    }
}

// The upright command with a position of its own is drawn there, whatever
// the node's position provider says, unshaken.
TEST_F(EffectsGL, AnUprightMeshWithItsOwnPositionIgnoresTheNode) {
    auto probe = std::make_shared<Probe>();
    renderer->mesh = probe;
    // The list holds an unturned command first and the Z command second; the machine gets its own
    // position of (5, 5, 5).
    host->ok("m = machine.createMachine()\n"
             "list = commands.createCommandList()\n"
             "commands.addToCommandList(list, commands.addNoRotation(renderer))\n"
             "c = commands.addZRotationToCommand(renderer, 0.8)\n"
             "commands.addToCommandList(list, c)\n"
             "machine.setCommandToMachine(m, list)\n"
             "commands.setPosition(m, commands.createVector(5, 5, 5))");
    auto c = host->command("c");
    // The command's own position is set after the Lua setup; the draw is expected to use it
    // instead of the machine's (5, 5, 5).
    c->setPosition(Vector3d(1, 2, 0));
    auto m = host->node("m");
    // Angle pi/2 is set, yet all 16 elements below must equal an unturned draw at (1, 2, 0), so
    // neither this angle, the node's position nor any shake shows in the matrix.
    c->setAngle(Angle(PI / 2));
    frame([&] { c->executeCommand(*m, Event(Event::RENDER)); }, {});
    ASSERT_EQ(probe->seen.size(), 1u);
    const Matrix16 want = placedAt(Vector3d(1, 2, 0));
    for (int e = 0; e < 16; ++e) {
        EXPECT_NEAR(probe->seen[0][size_t(e)], want[size_t(e)], 1e-6) << e;
    }
    // The machine still reports x = 5, which shows the command's own position did not overwrite
    // the node's.
    EXPECT_EQ(m->getPosition().x, 5.0) << "the node's position comes from the first provider";
}

// A Z transform inside a billboard turns its part about the model's own Z
// after the billboard has turned the model towards the viewer.
TEST_F(EffectsGL, AZTransformInsideABillboardTurnsInTheScreenPlane) {
    auto probe = std::make_shared<Probe>();
    host->setShared<BasicMeshRenderer>("probe", probe);
    host->ok("inner = commands.createZRotationTransform(probe)\n"
             "outer = commands.createBillboardRotationTransform(inner)");
    // The Lua functions hand back BasicMeshRenderer values; the cast reaches the transform fields
    // rotation and location.
    auto inner = std::dynamic_pointer_cast<MeshTransform>(host->shared<BasicMeshRenderer>("inner"));
    auto outer = std::dynamic_pointer_cast<MeshTransform>(host->shared<BasicMeshRenderer>("outer"));
    inner->rotation->setAngle(0.3);
    outer->rotation->setAngle(0.4);
    // Only the outer transform is moved; the inner one is expected to add no translation of its
    // own.
    outer->location = Vector3d(1, 0, 0);
    frame([&] { mesh::show(outer); }, {});
    ASSERT_EQ(probe->seen.size(), 1u);
    // The two angles add up: 0.4 from the billboard plus 0.3 from the inner Z gives a 0.7 turn in
    // the screen plane.
    EXPECT_TRUE(facesTheViewerTurnedBy(probe->seen[0], 0.7));
    EXPECT_TRUE(translatedLike(probe->seen[0], placedAt(Vector3d(1, 0, 0))));
}

// At 1000 ms: the marker (0, 250, 255, 255) turned 1000 pi / 1024 at the
// item, unshaken while the item is shaken; out of view the arrow (0, 56,
// 255, 255) 0.0222 towards the centre, and no item.
TEST_F(EffectsGL, ItemsShowAMarkerInViewAndAnArrowOutOfView) {
    // The millisecond clock is set to 1000; the marker's expected angle 1000 pi / 1024 (about
    // 3.068) and the arrow's offset are both worked from it.
    ticks.ticks = 1000;
    auto probe = std::make_shared<Probe>();
    host->setShared<BasicMeshRenderer>("probe", probe);
    for (const char* make : {"commands.addZRotationToItem(probe)", "commands.addBillboardRotationToItem(probe)"}) {
        host->ok(std::string("c = ") + make);
        auto c = host->command("c");
        // Both item commands must also be ItemIcons, which exposes the marker (iconIn) and arrow
        // (iconOut) checked below.
        auto* icons = dynamic_cast<libcommands::ItemIcons*>(c.get());
        ASSERT_NE(icons, nullptr);
        // Position and pause are reset in each pass because the second half of the previous pass
        // moved the node behind the camera.
        node->position = Vector3d(1, 0, 0);
        node->pause = 1.5;
        // ENTER runs before any RENDER, as it would in a running node.
        c->executeCommand(*node, enter());
        probe->seen.clear();
        frame([&] { c->executeCommand(*node, Event(Event::RENDER)); }, {});
        // In view, the item itself is drawn once through the probe; the marker does not draw into
        // the probe.
        EXPECT_EQ(probe->seen.size(), 1u) << make;
        EXPECT_EQ(icons->iconIn->mesh().color, VxColor(0, 250, 255, 255)) << make;
        EXPECT_NEAR(std::dynamic_pointer_cast<BillboardTransform>(icons->iconIn)->getAngle(), 1000 * PI / 1024, 1e-12);
        // Exactly 1.0: the marker sits at the node's position while the item's own transform has
        // been moved off it.
        EXPECT_EQ(icons->iconIn->location.x, 1.0) << make << ": the marker is not shaken";
        EXPECT_NE(c->getTransform()->location.x, 1.0) << make << ": the item is";
        // From the camera's viewpoint (0, -30, 0) lies behind it, so the item is out of view.
        node->position = Vector3d(0, -30, 0);  // behind the camera
        probe->seen.clear();
        frame([&] { c->executeCommand(*node, Event(Event::RENDER)); }, {});
        // Out of view the item is not drawn at all; only the arrow stands for it.
        EXPECT_TRUE(probe->seen.empty()) << make;
        EXPECT_EQ(icons->iconOut->mesh().color, VxColor(0, 56, 255, 255)) << make;
        // Worked through: 1000 / 30 - 30 = 3.333..., times -0.1 and divided by 15 gives about
        // -0.0222, the arrow's pull towards the screen centre.
        EXPECT_NEAR(icons->iconOut->offset, -0.1 * (1000.0 / 30 - 30) / 15, 1e-12) << make;
        // The arrow goes in the screen layer and the marker in the front layer, which the layer
        // test elsewhere checks by pixel.
        EXPECT_EQ(icons->iconOut->getLayer(), VxGLL_SCREEN);
        EXPECT_EQ(icons->iconIn->getLayer(), VxGLL_FRONT);
    }
}

TEST_F(EffectsGL, AnUprightItemOfTheEnemyGroupAlsoGetsTheEnemyIcons) {
    host->ok("c = commands.addZRotationToItem(blank)");
    auto c = std::dynamic_pointer_cast<libcommands::ZRotationCommand>(host->command("c"));
    ASSERT_NE(c, nullptr);
    // The icons are checked on ENTER: the default group gets no arrow.
    c->executeCommand(*node, enter());
    EXPECT_EQ(c->getArrow(), nullptr);
    node->group = Animator::GROUP_ENEMY;
    // A second ENTER is needed after the group changes; the test only expects the enemy icons to
    // appear after it.
    c->executeCommand(*node, enter());
    EXPECT_NE(c->getArrow(), nullptr);
    EXPECT_NE(c->getMarker(), nullptr);
}

// ---- display lists and simple renderers --------------------------------------

TEST_F(EffectsGL, DisplayListsAreCachedByPathWithTheirFirstBlendMode) {
    // `square` and the '$LIB/...' path are each loaded twice, once plain and once with an alpha
    // blend mode.
    host->ok("a = commands.loadDL(square)\n"
             "b = commands.loadAlphaDL(square, 2)\n"
             "c = commands.loadAlphaDL('$LIB/action/icon/enemy.qdm', 3)\n"
             "d = commands.loadDL('$LIB/action/icon/enemy.qdm')");
    auto list = [this](const char* name) { return host->shared<VxDisplayListInstance>(name); };
    // Same path, same instance: the second load with blend mode 2 hands back the list that the
    // plain load cached first.
    EXPECT_EQ(list("a"), list("b"));
    // The cache is by path whichever call comes first; here the alpha load with mode 3 comes first
    // and the plain load gets its list.
    EXPECT_EQ(list("c"), list("d"));
    // Both ends just outside 0..3 are refused with the same message naming argument #2.
    for (const char* bad : {"commands.loadAlphaDL(square, 4)", "commands.loadAlphaDL(square, -1)"}) {
        const std::string e = host->run(bad);
        EXPECT_NE(e.find("bad argument #2 to 'loadAlphaDL' (blend mode outside 0..3)"), std::string::npos) << e;
    }
    // A file that cannot be loaded raises an error that names the path.
    EXPECT_NE(host->run("commands.loadDL('$LIB/missing.qdm')").find("missing.qdm"), std::string::npos);
}

// A list's drawable, coloured by a colour number, drawn by a rotation
// command over its renderer command.
TEST_F(EffectsGL, DisplayListMeshesTakeTheirColourAndAreDrawnByRotations) {
    // Looking straight down -Z, so points on the z = 0 plane project without any tilt.
    look(Vector3d(0, 0, -1));
    // 255 * 2^24 + 255 is the colour number; setColorOfDLMesh returns its first argument, which
    // `same` checks with rawequal so no metamethod is involved.
    host->ok("r = commands.renderDL(dl)\n"
             "mesh = commands.dlToMesh(dl)\n"
             "same = rawequal(commands.setColorOfDLMesh(mesh, 255 * 2^24 + 255), mesh)\n"
             "plain = commands.addNoRotation(r)\n"
             "redMesh = commands.addBillboardRotationToMesh(mesh)");
    EXPECT_TRUE(host->boolean("same"));
    auto mesh = std::dynamic_pointer_cast<DLMesh>(host->shared<BasicMeshRenderer>("mesh"));
    ASSERT_NE(mesh, nullptr);
    // The colour number above is expected to give red with alpha 255.
    EXPECT_EQ(mesh->color, VxColor(255, 0, 0, 255));
    auto r = host->command("r");
    // The render command's mesh wraps the very list instance held in `dl`, not a copy.
    EXPECT_EQ(std::dynamic_pointer_cast<DLMesh>(r->getMesh())->dl, host->shared<VxDisplayListInstance>("dl"));
    // The list renderer answers CONTINUE to every event type, so it never ends its node.
    for (Event::Type t : {Event::ENTER, Event::UPDATE, Event::RENDER, Event::LEAVE})
        EXPECT_EQ(r->executeCommand(*node, Event(t)), Animator::CONTINUE) << t;
    // Two nodes one unit either side of the origin: the plain command draws white at x = -1, the
    // coloured mesh draws red at x = 1 and the origin stays empty.
    node->position = Vector3d(-1, 0, 0);
    auto right = std::make_shared<standins::Character>();
    right->position = Vector3d(1, 0, 0);
    const auto seen = frame([&] {
        host->command("plain")->executeCommand(*node, Event(Event::RENDER));
        host->command("redMesh")->executeCommand(*right, Event(Event::RENDER));
    }, {project(Vector3d(-1, 0, 0)), project(Vector3d(1, 0, 0)), project(Vector3d(0, 0, 0))});
    EXPECT_EQ(seen[0], WHITE);
    EXPECT_EQ(seen[1], (RGB{255, 0, 0}));
    EXPECT_EQ(seen[2], BLACK);
    // Any mesh that is not a display-list mesh is refused as argument #1.
    const std::string e = host->run("commands.setColorOfDLMesh(blank, 0)");
    EXPECT_NE(e.find("bad argument #1 to 'setColorOfDLMesh' (display-list mesh expected)"), std::string::npos) << e;
}

// The wrapped command runs for every event but is not drawn while the
// other node is in a tree.
TEST_F(EffectsGL, XorSkipsTheDrawingWhileTheOtherNodeIsAttached) {
    auto b = std::make_shared<luahost::Recorder>();
    // The recorder answers DONE to RENDER and IGNORED to UPDATE, so each pass-through can be seen
    // in the XOR's own result.
    b->reply(Event::RENDER, Animator::DONE).reply(Event::UPDATE, Animator::IGNORED);
    host->set("b", std::shared_ptr<Command>(b));
    auto other = std::make_shared<standins::Character>();
    host->set("other", std::shared_ptr<NodeAnimator>(other));
    host->ok("x = commands.drawXOR(other, b)");
    auto x = host->command("x");
    auto parent = std::make_shared<standins::Character>();
    // Giving `other` a parent puts it in a tree, which is the state in which drawing is skipped.
    parent->addChild(other, 0.0);
    // RENDER while `other` is attached does not reach `b` and answers CONTINUE; the take() below
    // shows only the UPDATE was recorded.
    EXPECT_EQ(x->executeCommand(*node, Event(Event::RENDER)), Animator::CONTINUE);
    // Non-render events always pass through, and `b`'s IGNORED comes back unchanged.
    EXPECT_EQ(x->executeCommand(*node, update(1)), Animator::IGNORED);
    EXPECT_EQ(b->take(), "UPDATE 1");
    // Once terminated, `other` no longer blocks drawing.
    NodeAnimator::terminate(other);
    // Now RENDER reaches `b`, and `b`'s DONE is returned.
    EXPECT_EQ(x->executeCommand(*node, Event(Event::RENDER)), Animator::DONE);
    EXPECT_EQ(b->take(), "RENDER");
    // `b` receives the node the XOR runs on, not `other`.
    EXPECT_EQ(b->lastNode, node.get()) << "b runs for the XOR's node";
}

// The shadow follows the node on ENTER and UPDATE and darkens the ground
// under it when queued.
TEST_F(EffectsGL, AShadowLiesOnTheGroundUnderItsNode) {
    look(Vector3d(0, 0, -1));
    host->ok("s = commands.renderShadow(0.5)");
    auto s = host->command("s");
    // An 8 x 8 white ground square through an unturned transform; the shadow must darken it.
    auto ground = std::make_shared<NoRotationTransform>(std::make_shared<DLMesh>(VxDisplayList_load("$LIB/square.qdm")));
    ground->scale = Vector3d(8, 8, 1);
    // One probe point under each of the two positions the node takes, (1, 1) and (-1, -1).
    const std::vector<Point> points = {project(Vector3d(1, 1, 0)), project(Vector3d(-1, -1, 0))};
    auto draw = [&] {
        return frame([&] {
            // The ground is queued before the shadow in each frame.
            mesh::show(ground);
            s->executeCommand(*node, Event(Event::RENDER));
        }, points);
    };
    // Five units above the ground; the shadow is expected straight below at (1, 1, 0).
    node->position = Vector3d(1, 1, 5);
    // ENTER takes the node's position, so the first frame shows the shadow at (1, 1).
    s->executeCommand(*node, enter());
    auto seen = draw();
    EXPECT_EQ(seen[0], BLACK);
    EXPECT_EQ(seen[1], WHITE);
    // Moving the node alone does not move the shadow: RENDER reuses the position taken on ENTER or
    // UPDATE.
    node->position = Vector3d(-1, -1, 5);
    seen = draw();
    EXPECT_EQ(seen[0], BLACK) << "not moved before UPDATE";
    // UPDATE takes the new position, and the next frame darkens (-1, -1) and leaves (1, 1) white.
    s->executeCommand(*node, update(1));
    seen = draw();
    EXPECT_EQ(seen[0], WHITE);
    EXPECT_EQ(seen[1], BLACK);
}

// The sub-model is skinned by the skin command's bones and placed by the
// rotation command's transform; it keeps drawing after the script has let
// the skin command go, and is skipped while its node is out of view.
TEST_F(EffectsGL, ASubModelOutlivesTheScriptsHoldOnItsSkin) {
    look(Vector3d(0, 0, -1));
    // A square of half-size 0.5 whose vertices are weighted to bone 0, the only bone of the sprite
    // armature.
    testsupport::writeFile(dir.file("part.qdm"),
                           testsupport::writeQdm({testsupport::makeSquare(testsupport::QDM_WEIGHTS, "part", 0.5f, {0})}));
    host->ok("skin = commands.createSkinMesh('" + sprite.armature + "', '" + sprite.model + "')\n"
             "rot = commands.addNoRotation(skin)\n"
             "sub = commands.createSubMesh('$LIB/part.qdm', skin, rot)");
    // A weak_ptr watches the skin command without keeping it alive, so expiry would show that
    // nothing else holds it.
    std::weak_ptr<Command> skin = host->command("skin");
    // The skin command gets its ENTER before the script drops it.
    host->command("skin")->executeCommand(*node, enter());
    // Two full collections: in Lua a finalized userdata is freed only on the cycle after its
    // finalizer runs, so one pass could leave it alive either way.
    host->ok("skin = nil\ncollectgarbage()\ncollectgarbage()");
    // The command survives because the sub-mesh command holds its own reference.
    EXPECT_FALSE(skin.expired()) << "the sub-model shares the skin command";
    auto sub = host->command("sub");
    // Moving the rotation command's transform is what places the sub-model, so it is drawn at (1,
    // 0, 0) and not at the origin.
    host->command("rot")->getTransform()->location = Vector3d(1, 0, 0);
    node->height = 2.0;
    sub->executeCommand(*node, enter());
    const std::vector<Point> points = {project(Vector3d(1, 0, 0)), project(Vector3d(0, 0, 0))};
    auto seen = frame([&] { sub->executeCommand(*node, Event(Event::RENDER)); }, points);
    EXPECT_EQ(seen[0], WHITE);
    EXPECT_EQ(seen[1], BLACK);
    // With the camera looking down -Z, (0, 0, 30) is behind it, so the node is out of view and the
    // sub-model is skipped.
    node->position = Vector3d(0, 0, 30);  // behind the camera
    seen = frame([&] { sub->executeCommand(*node, Event(Event::RENDER)); }, points);
    EXPECT_EQ(seen[0], BLACK);
    // Both a command with no bones and a plain rotation command are refused as argument #2 with
    // the same message.
    const std::string refused = "bad argument #2 to 'createSubMesh' (command with bone matrices expected)";
    EXPECT_NE(host->run("commands.createSubMesh(square, commands.noneCommand(), rot)").find(refused),
              std::string::npos);
    EXPECT_NE(host->run("commands.createSubMesh(square, rot, rot)").find(refused), std::string::npos);
}

// ---- dynamic textures ------------------------------------------------------------

// The texture a dynamic material gives a sub-mesh whose own material is
// `own`, or none when it answers with `own` itself.
VxTexture shown(const std::shared_ptr<VxDynamicMaterial>& m, const VxMaterial& own) {
    // Slot 0 and name "any" are fixed; the call returns a material reference.
    const VxMaterial& got = (*m)(0, "any", own);
    // Address identity tells "kept the sub-mesh's own material" apart from a replacement that
    // merely has equal fields, which a value comparison could not.
    return &got == &own ? nullptr : got.texture;
}

// With 1000 ms split over four textures each shows 250 ms; with three,
// the last one also takes the millisecond left over.
TEST_F(EffectsGL, AnimatedTexturesFollowTheMillisecondClock) {
    // Four textures over 1000 ms give 250 ms each; three give 333 ms each with the remaining
    // millisecond added to the last. The [2], [1], [3] keys are taken by number, not by the order
    // they are written in.
    host->ok("m = commands.createDynamicTextureMaterial()\n"
             "four = commands.animateTexture(m, 1000, {red, green, blue, png})\n"
             "three = commands.animateTexture(m, 1000, {[2] = green, [1] = red, [3] = blue})");
    auto m = host->shared<VxDynamicMaterial>("m");
    auto texture = [](const char* name) { return VxTextureInstance::load(("$LIB/" + std::string(name)).c_str(), 0); };
    const VxMaterial own;
    // Before any UPDATE the material passes the sub-mesh's own through.
    EXPECT_EQ(shown(m, own), nullptr) << "a fresh material keeps the sub-mesh's own";
    // Ticks are reduced modulo the period: 1249 is 249, which is red; 4294967295 is 295, which is
    // green; for three textures 333 falls in the second slot and 999 in the third.
    const struct {
        const char* animator;
        uint32_t ticks;
        const char* texture;
    } cases[] = {
        {"four", 0, "red.png"},     {"four", 249, "red.png"},   {"four", 250, "green.png"},
        {"four", 999, "white.png"}, {"four", 1249, "red.png"},  {"four", 4294967295u, "green.png"},
        {"three", 0, "red.png"},    {"three", 333, "green.png"}, {"three", 999, "blue.png"},
    };
    for (const auto& k : cases) {
        ticks.ticks = k.ticks;
        // The texture is chosen on UPDATE from the shared millisecond clock, not from the event's
        // time step.
        host->command(k.animator)->executeCommand(*node, update(1));
        EXPECT_EQ(shown(m, own), texture(k.texture)) << k.animator << " at " << k.ticks;
    }
    // LEAVE answers CONTINUE and clears the texture, so the models show their own again.
    EXPECT_EQ(host->command("four")->executeCommand(*node, Event(Event::LEAVE)), Animator::CONTINUE);
    EXPECT_EQ(shown(m, own), nullptr) << "LEAVE gives the models their own textures back";
    ticks.ticks = 300;
    // ENTER also chooses: 300 ms falls in the second 250 ms slot, which is green.
    host->command("four")->executeCommand(*node, enter());
    EXPECT_EQ(shown(m, own), texture("green.png"));
}

TEST_F(EffectsGL, ASetTextureReplacesOnlyTheTexture) {
    host->ok("m = commands.createDynamicTextureMaterial()\n"
             "n = select('#', commands.setDynamicTextureMaterial(m, green))\n"
             "skin = commands.createDynamicMaterialSkinMesh('" + sprite.armature + "', '" + sprite.model + "', m)");
    // select('#', ...) counts returned values; setDynamicTextureMaterial returns none at all, not
    // even nil.
    EXPECT_EQ(host->number("n"), 0.0);
    // A material with lighting but no texture bit, plus distinctive values, to show which fields
    // are replaced.
    VxMaterial own(VxMaterial::USE_LIGHT);
    own.diffuse = 0.5f;
    own.shininess = 3;
    own.blendMode = VxMaterial::ADD;
    // Slot 2 and name "x" are arbitrary; a set texture answers the same for any sub-mesh.
    const VxMaterial& got = (*host->shared<VxDynamicMaterial>("m"))(2, "x", own);
    EXPECT_EQ(got.texture, VxTextureInstance::load("$LIB/green.png", 0));
    // Only the texture pointer is replaced; the attribute bits stay exactly as the sub-mesh had
    // them.
    EXPECT_EQ(got.attribute, uint32_t(VxMaterial::USE_LIGHT)) << "still untextured: the bit is the sub-mesh's";
    EXPECT_EQ(got.diffuse, 0.5f);
    EXPECT_EQ(got.shininess, 3u);
    EXPECT_EQ(got.blendMode, VxMaterial::ADD);
    auto skin = std::dynamic_pointer_cast<DynamicMaterialSkinnedMesh>(host->command("skin")->getMesh());
    ASSERT_NE(skin, nullptr);
    // The skinned mesh holds the same material instance, so setting or animating `m` changes what
    // the skin draws.
    EXPECT_EQ(skin->material, host->shared<VxDynamicMaterial>("m"));
}

TEST_F(EffectsGL, TextureAnimationsThatCannotCycleAreRefused) {
    // A different VxDynamicMaterial kind, so the type checks below can be seen to refuse anything
    // but a dynamic texture material.
    host->setShared<VxDynamicMaterial>("other", std::make_shared<standins::CountingMaterial>());
    host->ok("m = commands.createDynamicTextureMaterial()");
    const struct {
        const char* chunk;
        const char* message;
    } cases[] = {
        {"commands.animateTexture(m, 1000, {})", "bad argument #3 to 'animateTexture' (no texture)"},
        {"commands.animateTexture(m, 3, {red, green, blue, png})", "bad argument #2 to 'animateTexture' (period outside 4..4294967295)"},
        {"commands.animateTexture(m, 0, {red})", "period outside 1..4294967295"},
        {"commands.animateTexture(m, 4294967296, {red})", "period outside 1..4294967295"},
        {"commands.animateTexture(m, 1000, {[0] = red})", "bad argument #3 to 'animateTexture' (table keys must be integers from 1 to 1)"},
        {"commands.animateTexture(m, 1000, {red, [4] = green})", "table keys must be integers from 1 to 2"},
        {"commands.animateTexture(m, 1000, {red, x = green})", "table keys must be integers from 1 to 2"},
        {"commands.animateTexture(m, 1000, {red, [1.5] = green})", "table keys must be integers from 1 to 2"},
        {"commands.animateTexture(m, 1000, {red, {}})", "bad argument"},
        {"commands.animateTexture(m, 1000, red)", "bad argument #3"},
        {"commands.animateTexture(other, 1000, {red})", "bad argument #1 to 'animateTexture' (dynamic texture material expected)"},
        {"commands.setDynamicTextureMaterial(other, red)", "bad argument #1 to 'setDynamicTextureMaterial' (dynamic texture material expected)"},
        {"commands.setDynamicTextureMaterial(m, '$LIB/missing.png')", "missing.png"},
    };
    // Each chunk is run on its own and must fail with an error containing the given text; the
    // table keys must run 1..n, where n is the number of entries.
    for (const auto& k : cases) {
        const std::string e = host->run(k.chunk);
        EXPECT_NE(e.find(k.message), std::string::npos) << k.chunk << ": " << e;
    }
}

}  // namespace

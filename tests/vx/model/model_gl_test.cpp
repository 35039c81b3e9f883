/*
 * Draws models, skinned meshes and display lists into the program's shared GLWindow and checks
 * pixels read back from it. The fixture clears the resource cache before and after each test and
 * requires that no GL error is left at the end, so each test loads its files anew from its own
 * temporary directory. Helpers build test meshes, a two-bone armature and display-list callbacks.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "gl_window.hpp"
#include "support/armature_writer.hpp"
#include "support/png_writer.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/core/resource.hpp"
#include "vx/anim/armature.hpp"
#include "vx/anim/bonematrices.hpp"
#include "vx/model/displaylist.hpp"
#include "vx/model/model.hpp"

using namespace testsupport;

namespace {

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kWhite{255, 255, 255};

class ModelGL : public ::testing::Test {
protected:
    // Clearing the cache first means a path cached by an earlier test cannot hand back an old
    // model.
    void SetUp() override {
        VxCache_clear();
        window.reset();
    }
    void TearDown() override {
        // A GL error left by any draw in the test fails it here.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        VxCache_clear();
    }
    // One window for the whole program, kept open until it exits.
    GLWindow& window = GLWindow::shared();
    TempDir dir;
};

// Takes the mesh by value and returns the moved copy.
QdmSubMesh moved(QdmSubMesh m, float dx, float dy) {
    for (auto& v : m.vertices) {
        v.position[0] += dx;
        v.position[1] += dy;
    }
    return m;
}

// Two root bones; the only frame puts bone 1 at (dx, 0, 0).
VxArmature twoBones(float dx) {
    ArmatureSpec spec;
    spec.bones.resize(2);
    spec.bones[0].name = "root";
    spec.bones[1].name = "hand";
    ArmatureAnim anim;
    anim.name = "move";
    // One frame with a pose for each bone; only bone 1 gets a location.
    anim.frames.resize(1, std::vector<PoseRecord>(2));
    anim.frames[0][1].location[0] = dx;
    spec.anims.push_back(anim);
    std::string bytes = writeArmature(spec);
    // The armature is read from the written bytes in memory, under the name "two".
    return std::make_shared<VxArmatureInstance>(std::make_shared<VxFileData>(bytes.data(), bytes.size(), true),
                                                "two");
}

// Throws while a display list is being compiled, to test that the list is still ended.
void fail(const void*) { throw std::runtime_error("callback failed"); }
void greenSquare(const void*) {
    glColor3ub(0, 255, 0);
    glBegin(GL_TRIANGLE_STRIP);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(-0.5f, 0.5f);
    glVertex2f(0.5f, 0.5f);
    glEnd();
}

}  // namespace

TEST_F(ModelGL, RigidAndSkinned) {
    // A square at the centre bound to bone 1.
    std::string p = dir.put("s.qdm", writeQdm({makeSquare(QDM_WEIGHTS, "sq", 0.25f, {1})}));
    VxMesh mesh = VxMeshInstance::load(p.c_str());
    VxColor(255, 0, 0, 255).apply();
    // The plain draw ignores the weights, so the square stays at the centre.
    mesh->draw();
    EXPECT_EQ(window.at(0, 0), kRed);
    EXPECT_EQ(window.at(0.5f, 0), kBlack);

    VxArmature arm = twoBones(0.5f);
    VxCurrentPose pose(arm);
    pose.update(arm, 0, 0.0);
    VxBoneMatrices matrices(arm->getNumBones());
    matrices.set(arm, pose.get());
    std::vector<float> buffer;
    window.clear();
    VxColor(255, 0, 0, 255).apply();
    // With bone 1 moved by 0.5, the skinned draw shows the square at x 0.5 and leaves the centre
    // black.
    mesh->draw(matrices, buffer);
    EXPECT_EQ(window.at(0, 0), kBlack);
    EXPECT_EQ(window.at(0.5f, 0), kRed);
    // The skinned draw leaves 12 floats in the caller's buffer.
    EXPECT_EQ(buffer.size(), 12u);

    // Drawn with another material: a texture-less white one.
    window.clear();
    VxColor().apply();
    VxMaterial plain;
    // The material given here replaces the mesh's own, so the square shows white.
    mesh->draw(matrices, buffer, plain);
    EXPECT_EQ(window.at(0.5f, 0), kWhite);
}

TEST_F(ModelGL, EveryFormatLoadsAndDraws) {
    dir.put("t.png", makeSolidPng(4, 4, 0, 255, 0, 255));
    dir.put("a.png", makeSolidPng(2, 2, 9, 9, 9, 255));
    for (uint32_t format = 0; format < 16; ++format) {
        QdmSubMesh m = makeSquare(format, "f", 0.5f, {0, 1});
        if (format & QDM_TEXTURE) m.texture = "t.png";
        std::string p = dir.put("f" + std::to_string(format) + ".qdm", writeQdm({m, makeFormat3Example()}));
        VxMesh mesh = VxMeshInstance::load(p.c_str());
        ASSERT_EQ(mesh->length(), 2u);
        // A sub-mesh's material has a texture only when its format has the texture bit.
        EXPECT_EQ(bool((*mesh)[0u].getMaterial().texture), bool(format & QDM_TEXTURE)) << format;
        glDisable(GL_LIGHTING);
        window.clear();
        VxColor().apply();
        mesh->draw();
        VxBoneMatrices two(2);
        std::vector<float> buffer;
        mesh->draw(two, buffer);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << format;
        if (format == QDM_TEXTURE) {
            // The textured square shows the texture (modulated by white).
            window.clear();
            VxColor().apply();
            mesh->draw();
            // The green texture modulated by white shows pure green.
            EXPECT_EQ(window.at(-0.25f, -0.25f), kGreen);
        }
    }
}

TEST_F(ModelGL, DisplayListKeepsItsTextures) {
    dir.put("g.png", makeSolidPng(4, 4, 0, 255, 0, 255));
    QdmSubMesh a = moved(makeSquare(QDM_TEXTURE, "a", 0.2f), -0.5f, 0);
    a.texture = "g.png";
    QdmSubMesh b = moved(makeSquare(QDM_TEXTURE, "b", 0.2f), 0.5f, 0);
    b.texture = "g.png";
    QdmSubMesh c = makeSquare(0, "c", 0.2f);
    std::string p = dir.put("three.qdm", writeQdm({a, b, c}));

    std::weak_ptr<VxTextureInstance> texture;
    VxDisplayList list = VxDisplayList_load(p.c_str());
    ASSERT_EQ(list->getTextures().size(), 2u);
    // Both squares name g.png, so they share one texture instance.
    EXPECT_EQ(list->getTextures()[0], list->getTextures()[1]);
    texture = list->getTextures()[0];
    // The model is gone; the list alone holds the texture.
    EXPECT_EQ(texture.use_count(), 2);
    // The cache keeps the list under the model's path.
    EXPECT_EQ(VxCache_get(p.c_str()), list);

    // Another texture made meanwhile gets another name.
    unsigned char red[] = {255, 0, 0};
    VxTextureInstance other(1, 1, red, VxTextureInstance::PF_RGB, 0);
    // Texturing is disabled beforehand, so the green squares show the list turns it on itself and
    // keeps its own texture names.
    glDisable(GL_TEXTURE_2D);
    window.clear();
    VxColor().apply();
    list->call();
    EXPECT_EQ(window.at(-0.5f, 0), kGreen);
    EXPECT_EQ(window.at(0.5f, 0), kGreen);
    // The untextured third square draws white at the centre.
    EXPECT_EQ(window.at(0, 0), kWhite);

    list.reset();
    // Releasing the list frees the texture, since nothing else owns it.
    EXPECT_TRUE(texture.expired());
}

TEST_F(ModelGL, DisplayListCacheAndBlendMode) {
    std::string p = dir.put("m.qdm", writeQdm({makeSquare(0, "s", 0.5f)}));
    VxDisplayList added = VxDisplayList_load(p.c_str(), VxMaterial::ADD);
    // Once cached, the list is returned for the path whatever blend mode a later load asks for.
    EXPECT_EQ(VxDisplayList_load(p.c_str()), added);
    EXPECT_EQ(VxDisplayList_load(p.c_str(), VxMaterial::MIX), added);
    glBlendFunc(GL_ZERO, GL_ZERO);
    added->call();
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    // ADD sets the blend function to source alpha and one, replacing the zero, zero set before.
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE);
    // The cached model itself is not touched.
    EXPECT_EQ((*VxMeshInstance::load(p.c_str()))[0u].getMaterial().blendMode, VxMaterial::COPY);

    uint32_t name = added->getName();
    EXPECT_NE(name, 0u);
    added.reset();
    // Released: the next load reads the file again.
    writeFile(p, "");
    try {
        VxDisplayList_load(p.c_str());
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), p + ": is empty");
    }
    // A failed load leaves nothing in the cache.
    EXPECT_EQ(VxCache_get(p.c_str()), nullptr);
}

TEST_F(ModelGL, ListsOfMaterialsPrimitivesAndColours) {
    unsigned char green[] = {0, 255, 0};
    auto tex = std::make_shared<VxTextureInstance>(1, 1, green, VxTextureInstance::PF_RGB, 0);
    VxTexturedVertex quad[4] = {{Vector3(-0.5f, -0.5f, 0), Vector2(0, 0)},
                                {Vector3(0.5f, -0.5f, 0), Vector2(1, 0)},
                                {Vector3(-0.5f, 0.5f, 0), Vector2(0, 1)},
                                {Vector3(0.5f, 0.5f, 0), Vector2(1, 1)}};
    VxMaterial textured(tex);
    VxDisplayListInstance withTexture(textured, VxPrimitive(quad, 4));
    // Only a material with a texture gives the list a texture to hold.
    EXPECT_EQ(withTexture.getTextures().size(), 1u);
    VxMaterial plain;
    VxDisplayListInstance none(plain, VxPrimitive(quad, 4));
    EXPECT_TRUE(none.getTextures().empty());

    // The colour form leaves its colour current.
    VxDisplayListInstance coloured(VxColor(255, 0, 0, 255), plain, VxPrimitive(quad, 4));
    VxColor().apply();
    window.clear();
    coloured.call();
    EXPECT_EQ(window.at(0, 0), kRed);
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    // The list left red current, so green is 0.
    EXPECT_EQ(current[1], 0.0f);

    // The fan form draws the corners in turn as a fan, which covers the
    // whole square; as a strip they would leave the left corner open.
    Vector3 fan[4] = {Vector3(-0.5f, -0.5f, 0), Vector3(0.5f, -0.5f, 0), Vector3(0.5f, 0.5f, 0),
                      Vector3(-0.5f, 0.5f, 0)};
    // The last argument chooses a fan instead of a strip.
    VxDisplayListInstance fanList(plain, VxPrimitive(fan, 4), true);
    VxColor().apply();
    window.clear();
    fanList.call();
    EXPECT_EQ(window.at(0.4f, 0.4f), kWhite);
    EXPECT_EQ(window.at(-0.4f, 0.3f), kWhite);

    // The arrays may go once the list is built.
    window.clear();
    VxColor().apply();
    {
        VxTexturedVertex copy[4];
        std::copy(quad, quad + 4, copy);
        VxDisplayListInstance fromCopy(textured, VxPrimitive(copy, 4));
        // Zeroing the array after building shows the list kept its own copy of the vertices.
        std::fill(reinterpret_cast<char*>(copy), reinterpret_cast<char*>(copy + 4), 0);
        fromCopy.call();
    }
    EXPECT_EQ(window.at(0, 0), kGreen);
}

// The throwing constructor must still end the list it began, or later drawing would go into it.
TEST_F(ModelGL, ThrowingCallbackStillEndsItsList) {
    EXPECT_THROW(VxDisplayListInstance(nullptr, fail), std::runtime_error);
    GLint index = -1;
    glGetIntegerv(GL_LIST_INDEX, &index);
    // A list index of 0 means no list is open.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Drawing goes to the window again, and new lists work.
    window.clear();
    VxDisplayListInstance ok(nullptr, greenSquare);
    // Building a list only compiles it; the square appears only on call.
    EXPECT_EQ(window.at(0, 0), kBlack);  // compiled, not drawn
    ok.call();
    EXPECT_EQ(window.at(0, 0), kGreen);
}

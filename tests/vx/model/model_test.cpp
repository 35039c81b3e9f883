/*
 * Tests for loading model files into shared mesh instances and reading them back. The tests cover
 * error messages and caching of loaded files, where each sub-mesh's data sits in the file image,
 * lookup by index and by name, cache identity, the empty model, skinning against bone matrices,
 * and the bone-count check before drawing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <stdexcept>

#include "support/cache_test.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/core/resource.hpp"
#include "vx/model/model.hpp"

using namespace testsupport;

namespace {

using Models = CacheTest;

}  // namespace

TEST_F(Models, BrokenFilesGiveTheirMessagesAndAreNotCached) {
    // Each broken file must throw with its path prefixed to its message, and the failed load must
    // leave no cache entry for that path.
    for (const BrokenFile& b : brokenModelFiles()) {
        std::string p = dir.put("broken.qdm", b.bytes);
        try {
            VxMeshInstance::load(p.c_str());
            ADD_FAILURE() << b.label << ": loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), p + ": " + b.message) << b.label;
        }
        EXPECT_EQ(VxCache_get(p.c_str()), nullptr) << b.label;
    }
    std::string missing = dir.file("missing.qdm");
    // A file that does not exist fails with the stream error rather than a runtime_error.
    EXPECT_THROW(VxMeshInstance::load(missing.c_str()), std::ios_base::failure);
}

TEST_F(Models, SubMeshesPointIntoTheImage) {
    QdmSubMesh a = makeSquare(QDM_NORMAL, "bod");  // fields of 4 bytes keep the data in place
    QdmSubMesh b = makeSquare(QDM_COLOR | QDM_WEIGHTS, "arm", 1.0f, {0, 1});
    b.faces = {0, 1, 2};  // odd: two bytes of filler
    QdmSubMesh c = makeSquare(0, "bod");
    std::string p = dir.put("m.qdm", writeQdm({a, b, c}));
    VxMesh m = VxMeshInstance::load(p.c_str());
    ASSERT_EQ(m->length(), 3u);
    const unsigned char* image = m->getData().ptr();
    // The image starts with a 4-byte header, so sub-mesh 0 ends at 4 plus its block size, and each
    // later sub-mesh ends where the blocks so far add up.
    EXPECT_EQ(static_cast<const unsigned char*>((*m)[0u].end()) - image, 4 + long(qdmBlockSize(a)));
    EXPECT_EQ(static_cast<const unsigned char*>((*m)[1u].end()) - image,
              4 + long(qdmBlockSize(a) + qdmBlockSize(b)));
    // Three 2-byte face indices take 6 bytes; the two filler bytes bring the end of the faces to
    // the end of the block.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>((*m)[1u].getPrimitive().faces) + 8,
              static_cast<const unsigned char*>((*m)[1u].end()));
    EXPECT_EQ(reinterpret_cast<const unsigned char*>((*m)[1u].getWeights()), image + 4 + qdmBlockSize(a) + 28);
    EXPECT_EQ((*m)[0u].getWeights(), nullptr);
    EXPECT_NE((*m)[1u].getWeights(), nullptr);
    // Three indices make one triangle.
    EXPECT_EQ((*m)[1u].getPrimitive().numFaces, 1u);
    EXPECT_EQ((*m)[1u].getPrimitive().format, uint32_t(QDM_COLOR | QDM_WEIGHTS));
    EXPECT_EQ((*m)[1u].getMaterial().attribute, uint32_t(QDM_COLOR | QDM_WEIGHTS));
    EXPECT_EQ((*m)[1u].getMaterial().blendMode, VxMaterial::COPY);
    // The bone count is 2 because the weights name bones 0 and 1.
    EXPECT_EQ(m->getBoneCount(), 2u);

    EXPECT_EQ(&(*m)["bod"], &(*m)[0u]);  // the first of two
    EXPECT_STREQ((*m)["arm"].getName(), "arm");
    try {
        (*m)["Bod"];
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Bod: no such mesh!");
    }
}

TEST_F(Models, CacheSharesByPathString) {
    std::string p = dir.put("m.qdm", writeQdm({makeSquare(0, "s")}));
    VxMesh a = VxMeshInstance::load(p.c_str());
    EXPECT_EQ(VxMeshInstance::load(p.c_str()), a);
    std::string other = dir.path() + "/./m.qdm";
    // The cache is keyed by the path string, so "/./m.qdm" names the same file but gets its own
    // instance.
    EXPECT_NE(VxMeshInstance::load(other.c_str()), a);
    a->setBlendMode(VxMaterial::ADD);
    // A change made through one handle is seen by a later load of the same path, because both
    // share one instance.
    EXPECT_EQ((*VxMeshInstance::load(p.c_str()))[0u].getMaterial().blendMode, VxMaterial::ADD);
    std::weak_ptr<VxMeshInstance> weak = a;
    a.reset();
    // The cache does not keep a mesh alive once its last handle is dropped.
    EXPECT_TRUE(weak.expired());
    VxMesh b = VxMeshInstance::load(p.c_str());
    EXPECT_EQ(b->length(), 1u);
    EXPECT_EQ(b->length(), VxMeshInstance(p.c_str()).length());
}

TEST_F(Models, EmptyModel) {
    // A 4-byte header of zeros loads as a model with no sub-meshes.
    std::string p = dir.put("e.qdm", std::string(4, '\0'));
    VxMesh m = VxMeshInstance::load(p.c_str());
    EXPECT_EQ(m->length(), 0u);
    std::vector<float> buffer;
    m->draw(nullptr, 0, buffer);  // nothing to draw, nothing touched
    EXPECT_TRUE(buffer.empty());
}

TEST_F(Models, SkinnedVerticesAtAnyBytePosition) {
    // Names of 2, 3 and 4 bytes leave the weights and vertices at every
    // byte position modulo 4.
    std::vector<QdmSubMesh> subs;
    for (const char* name : {"a", "ab", "abc", "abcd"}) {
        QdmSubMesh s = makeSquare(QDM_NORMAL | QDM_COLOR | QDM_WEIGHTS, name, 1.0f, {0, 1});
        for (auto& v : s.vertices) {
            v.normal[0] = 1;
            v.normal[2] = 0;
        }
        s.vertices[1].color[0] = 17;
        subs.push_back(s);
    }
    subs.push_back(makeSquare(QDM_NORMAL, "rigid", 2.0f));
    std::string p = dir.put("s.qdm", writeQdm(subs));
    VxMesh m = VxMeshInstance::load(p.c_str());
    // Bone 1: a quarter turn about z, then 10 along x.
    VxBoneMatrices bones(2);
    // The rows are (0,-1,0,10), (1,0,0,0) and (0,0,1,0), so x' = -y + 10 and y' = x, which maps
    // (1,-1,0) to (11,1,0).
    bones.matrices[1] = Matrix(0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 1, 0);
    std::vector<float> buffer;
    for (unsigned i = 0; i < 4; ++i) {
        const auto& sub = (*m)[i];
        EXPECT_EQ(reinterpret_cast<uintptr_t>(sub.getWeights()) % 4, 0u) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(sub.getPrimitive().vertices) % 4, 0u) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(sub.getPrimitive().faces) % 2, 0u) << i;
        EXPECT_EQ(sub.getPrimitive().faces[5], 3);
        const float* v = sub.getSkinnedVertices(bones.get(), buffer);
        // Each of the 4 vertices takes 7 floats: position, normal, and one float slot whose first
        // byte is the colour, so 4 × 7 = 28.
        ASSERT_EQ(buffer.size(), 28u);
        // Vertex 0 (bone 0) stays; vertex 1 (1, -1, 0) on bone 1 turns to
        // (1, 1, 0) and moves to (11, 1, 0); its normal turns, not moves.
        EXPECT_FLOAT_EQ(v[0], -1.0f);
        EXPECT_FLOAT_EQ(v[1], -1.0f);
        EXPECT_FLOAT_EQ(v[7 + 0], 11.0f) << i;
        EXPECT_FLOAT_EQ(v[7 + 1], 1.0f);
        EXPECT_FLOAT_EQ(v[7 + 3], 0.0f);
        EXPECT_FLOAT_EQ(v[7 + 4], 1.0f);
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(v + 7 + 6)[0], 17);
    }
    // Without weights the vertices are copied; the buffer never shrinks.
    std::vector<float> big(100, 5.0f);
    const float* r = (*m)[4u].getSkinnedVertices(bones.get(), big);
    EXPECT_EQ(big.size(), 100u);
    // The rigid square has scale 2 and a 6-float stride without a colour slot, so vertex 1 starts
    // at r[6].
    EXPECT_FLOAT_EQ(r[0], -2.0f);
    EXPECT_FLOAT_EQ(r[6 + 0], 2.0f);
    EXPECT_FLOAT_EQ(r[6 + 3], 0.0f);
    EXPECT_FLOAT_EQ(r[99], 5.0f);
}

TEST_F(Models, TooFewMatricesIsAnErrorBeforeDrawing) {
    std::string p = dir.put("b.qdm", writeQdm({makeSquare(QDM_WEIGHTS, "w", 1.0f, {0, 1})}));
    VxMesh m = VxMeshInstance::load(p.c_str());
    EXPECT_EQ(m->getBoneCount(), 2u);
    VxBoneMatrices one(1);
    std::vector<float> buffer;
    try {
        // Bone index 1 needs two matrices, so supplying one throws before anything is drawn.
        m->draw(one, buffer);
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), p + ": bone index 1 at or past the bone count 1");
    }
    VxMaterial plain;
    EXPECT_THROW(m->draw(one, buffer, plain), std::out_of_range);
    VxDynamicMaterial chooser;
    EXPECT_THROW(m->draw(nullptr, 0, buffer, chooser), std::out_of_range);
    // None of the three draw overloads wrote to the buffer before throwing.
    EXPECT_TRUE(buffer.empty());
}

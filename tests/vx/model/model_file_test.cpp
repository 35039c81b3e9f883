/*
 * Tests VxQdm_parse, which returns for each sub-mesh block of a .qdm byte buffer the offsets of
 * its parts, its counts, its format and its bone count. Inputs come from the testsupport writers,
 * so the expected offsets follow from the block sizes they write. Broken, truncated and mutated
 * files must throw std::runtime_error with the path in front of the message.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "support/qdm_writer.hpp"
#include "vx/model/model_file.hpp"

using namespace testsupport;

namespace {
// Keeps the bytes in a std::string so tests can cut, append and mutate them easily.
std::vector<VxQdmSubMeshLayout> parse(const std::string& bytes, const std::string& path = "m.qdm") {
    return VxQdm_parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), path);
}
}  // namespace

// Every vertex format, with and without weights, with its exact layout.
TEST(QdmFile, EveryVertexFormat) {
    // The four low format bits choose texture coordinates, normals, colours and weights.
    for (uint32_t format = 0; format < 16; ++format) {
        QdmSubMesh m = makeSquare(format, "abc", 1.0f, {0, 3});
        if (format & QDM_TEXTURE) m.texture = "tex.png";
        std::string bytes = writeQdm({m, m});
        auto l = parse(bytes);
        ASSERT_EQ(l.size(), 2u) << format;
        // Bytes per vertex: 12 of position plus 8, 12 and 4 for the first three bits; format 3
        // gives 32.
        size_t bpv = 12 + ((format & 1) ? 8 : 0) + ((format & 2) ? 12 : 0) + ((format & 4) ? 4 : 0);
        // With bit 1 set, the texture name adds 8 bytes before what follows.
        size_t tex = (format & 1) ? 8 : 0;
        EXPECT_EQ(l[0].header, 4u);
        EXPECT_EQ(l[0].name, 28u);
        EXPECT_EQ(l[0].texture, 32u);
        // Weights come right after the texture name and take 128 bytes for the four vertices.
        EXPECT_EQ(l[0].weights, (format & 8) ? 32 + tex : 0u) << format;
        EXPECT_EQ(l[0].vertices, 32 + tex + ((format & 8) ? 128 : 0)) << format;
        EXPECT_EQ(l[0].faces, l[0].vertices + 4 * bpv) << format;
        // Two triangles of 16-bit indices take 12 bytes.
        EXPECT_EQ(l[0].end, l[0].faces + 12) << format;
        // Blocks follow one another with no gap, and the last ends at the end of the file.
        EXPECT_EQ(l[1].header, l[0].end);
        EXPECT_EQ(l[1].end, bytes.size());
        EXPECT_EQ(l[0].lenVertices, 4u);
        EXPECT_EQ(l[0].lenFaces, 2u);
        EXPECT_EQ(l[0].format, format);
        EXPECT_EQ(l[0].boneCount, (format & 8) ? 4u : 0u) << format;
    }
}

TEST(QdmFile, WorkedExampleOfFormat3) {
    QdmSubMesh m = makeFormat3Example();
    std::string block = writeQdmBlock(m);
    // One block of format 3 is 136 bytes; its vertices start at 32 and its faces at 128, so the 96
    // vertex bytes hold three vertices of 32 bytes.
    ASSERT_EQ(block.size(), 136u);
    auto l = parse(writeQdm({m, m}));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].name, 4u + 24);
    EXPECT_EQ(l[0].texture, 4u + 26);
    EXPECT_EQ(l[0].vertices, 4u + 32);
    EXPECT_EQ(l[0].faces, 4u + 128);
    EXPECT_EQ(l[0].end, 4u + 136);  // one triangle: 6 bytes of indices and 2 of filler
    EXPECT_EQ(l[1].header, 140u);
}

TEST(QdmFile, EmptyModelAndCountLimits) {
    // Four zero bytes give a model with no blocks, even with bytes after them.
    EXPECT_TRUE(parse(std::string(4, '\0')).empty());
    EXPECT_TRUE(parse(std::string(4, '\0') + "trailing bytes").empty());
    std::vector<QdmSubMesh> many(255, makeSquare(0, "s"));
    EXPECT_EQ(parse(writeQdm(many)).size(), 255u);
    // Bytes after the last block are ignored.
    EXPECT_EQ(parse(writeQdm({makeSquare(0, "s")}) + "xyz").size(), 1u);
}

TEST(QdmFile, BrokenFilesGiveTheirMessages) {
    // Each broken file must throw, and its message must begin with the path given to the parser.
    for (const BrokenFile& b : brokenModelFiles()) {
        try {
            parse(b.bytes, "dir/broken.qdm");
            ADD_FAILURE() << b.label << ": parsed";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "dir/broken.qdm: " + b.message) << b.label;
        }
    }
}

// Weights after a zero weight are not checked, so index 1000 passes; the bone count 255 comes from
// index 254 in a checked item.
TEST(QdmFile, WeightsThatSkinningIgnoresAreNotChecked) {
    QdmSubMesh m = makeSquare(QDM_WEIGHTS, "w");
    // A stop at a zero weight hides the later items, whatever they hold.
    m.weights[0].index[1] = 2;
    m.weights[0].value[1] = 0.0f;
    m.weights[0].index[2] = 1000;
    m.weights[0].value[2] = 0.5f;
    m.weights[1].index[1] = 254;
    m.weights[1].value[1] = 0.25f;
    auto l = parse(writeQdm({m}));
    EXPECT_EQ(l[0].boneCount, 255u);
}

TEST(QdmFile, EveryTruncationAndManyMutationsFailCleanly) {
    QdmSubMesh a = makeSquare(QDM_TEXTURE | QDM_NORMAL | QDM_WEIGHTS, "first", 1.0f, {0, 1, 2});
    a.texture = "x.png";
    QdmSubMesh b = makeFormat3Example();
    std::string good = writeQdm({a, makeSquare(QDM_COLOR, "odd"), b});
    ASSERT_EQ(parse(good).size(), 3u);
    // Every prefix shorter than the whole file must throw, down to the empty string.
    for (size_t n = 0; n < good.size(); ++n) EXPECT_THROW(parse(good.substr(0, n)), std::runtime_error) << n;

    // A fixed seed makes the 3000 mutations the same on every run.
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        std::string bad = good;
        int flips = 1 + int(rng() % 3);
        for (int k = 0; k < flips; ++k) bad[rng() % bad.size()] = char(rng());
        try {
            auto l = parse(bad);
            // A mutated file that still parses must keep every block inside the buffer.
            for (const auto& s : l) EXPECT_LE(s.end, bad.size());
        } catch (const std::runtime_error&) {
        }
    }
}

/*
 * Reads and checks a little-endian .qdm model image block by block, turning each sub-mesh header
 * into offsets for its name, texture path, weights, vertices and faces. VxQdm_blockSize gives the
 * byte span a header claims. VxQdm_parse checks that span against the bytes left before it uses
 * any offset, then checks the strings, face indices and bone indices. It moves on to the next
 * block where the current one ends.
 */
#include "vx/model/model_file.hpp"

#include <cstring>
#include <stdexcept>

namespace {

// Assembling the value byte by byte reads little-endian on any host and needs no alignment.
uint32_t u32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
unsigned int u16(const unsigned char* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }
float f32(const unsigned char* p) {
    uint32_t v = u32(p);
    float f;
    // memcpy reinterprets the bits as a float without breaking aliasing rules.
    std::memcpy(&f, &v, 4);
    return f;
}

// Bytes per vertex: 12 for the position, plus 8 with bit 1, 12 with bit 2 and 4 with bit 4; format
// 3 gives 4*(3+2+3) = 32.
size_t vertexBytes(uint32_t f) {
    return 4 * (3 + ((f & 1) ? 2 : 0) + ((f & 2) ? 3 : 0) + ((f & 4) ? 1 : 0));
}

[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw std::runtime_error(path + ": " + why);
}

}  // namespace

size_t VxQdm_blockSize(const unsigned char* h) {
    uint32_t format = u32(h);
    size_t v = u16(h + 20), f = u16(h + 22);
    size_t faces = 6 * f;
    // Three u16 per face, rounded up to a multiple of 4: three faces take 18 bytes plus 2 filler,
    // 20. Example block: format 1, an 8-byte name, a 12-byte texture path, 10 vertices and 3 faces
    // give 24+8+12+200+20 = 264.
    faces = (faces + 3) & ~size_t(3);
    return 24 + u16(h + 16) + u16(h + 18) + ((format & VxQdm_HAS_WEIGHTS) ? 32 * v : 0) + vertexBytes(format) * v +
           faces;
}

std::vector<VxQdmSubMeshLayout> VxQdm_parse(const unsigned char* p, size_t len, const std::string& path) {
    if (len < 4) fail(path, "is empty");
    uint32_t count = u32(p);
    if (count > 255) fail(path, "too many materials(" + std::to_string(count) + ")");
    std::vector<VxQdmSubMeshLayout> out;
    out.reserve(count);
    size_t at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string sub = "sub-mesh " + std::to_string(i);
        // at never passes len, because each accepted block ends within the bytes that were left,
        // so len - at cannot wrap.
        if (len - at < 24) fail(path, "broken");
        const unsigned char* h = p + at;
        size_t size = VxQdm_blockSize(h);
        if (size > len - at) fail(path, "unexpected EOF! " + std::to_string(i));

        VxQdmSubMeshLayout l;
        l.header = at;
        l.format = u32(h);
        l.lenVertices = u16(h + 20);
        l.lenFaces = u16(h + 22);
        size_t lenName = u16(h + 16), lenTex = u16(h + 18);
        l.name = at + 24;
        l.texture = l.name + lenName;
        size_t w = l.texture + lenTex;
        // 0 can stand for no weights because real weights always start at least 28 bytes into the
        // image.
        l.weights = (l.format & VxQdm_HAS_WEIGHTS) ? w : 0;
        l.vertices = w + ((l.format & VxQdm_HAS_WEIGHTS) ? 32 * size_t(l.lenVertices) : 0);
        l.faces = l.vertices + vertexBytes(l.format) * l.lenVertices;
        l.end = at + size;

        // A name field of zero length also fails, since memchr finds nothing in no bytes.
        if (!std::memchr(p + l.name, 0, lenName)) fail(path, "name of " + sub + " without its zero byte");
        if (l.format & 1) {
            if (lenTex == 0 || p[l.texture] == 0) fail(path, sub + " has the texture bit but no texture");
            if (!std::memchr(p + l.texture, 0, lenTex))
                fail(path, "texture path of " + sub + " without its zero byte");
        }
        const unsigned char* faces = p + l.faces;
        // In a sub-mesh with no vertices, any face at all fails this check.
        for (size_t k = 0; k < 3 * size_t(l.lenFaces); ++k) {
            unsigned int v = u16(faces + 2 * k);
            if (v >= l.lenVertices)
                fail(path, "face index " + std::to_string(v) + " of " + sub + " at or past its vertex count " +
                               std::to_string(l.lenVertices));
        }
        if (l.weights) {
            // The indices skinning reads: the first item always, the others
            // while their weights stay positive.
            const unsigned char* wp = p + l.weights;
            for (size_t k = 0; k < l.lenVertices; ++k, wp += 32) {
                for (int q = 0; q < 4; ++q) {
                    // Each vertex holds four pairs of a u32 bone index and an f32 weight; a zero,
                    // negative or NaN weight ends the scan for that vertex. Example: indices 4 and
                    // 7 with weights 0.6 and 0.4, then a weight of 0, raise boneCount to at least
                    // 8.
                    if (q > 0 && !(f32(wp + 8 * q + 4) > 0.0f)) break;
                    uint32_t b = u32(wp + 8 * q);
                    if (b >= 255)
                        fail(path, "bone index " + std::to_string(b) + " of " + sub +
                                       " at or past the bone count 255");
                    if (b + 1 > l.boneCount) l.boneCount = b + 1;
                }
            }
        }
        out.push_back(l);
        at = l.end;
    }
    return out;
}

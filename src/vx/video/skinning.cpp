/*
 * Deforms vertex records on the CPU by a weighted blend of bone matrices. skinning maps the
 * format's three flags to one of eight template instances, so each inner loop has its stride and
 * field offsets fixed at compile time. Each vertex's weights go through blend, which sums the rows
 * of its bones. The result transforms the position with translation and the normal without it.
 */
#include <cstring>

#include "vx/video/mesh.hpp"

namespace {

// The weighted sum of the vertex's bones: the first item always, then the
// following ones while their weights stay positive.
inline void blend(const Matrix* m, const VxBoneWeight& w, Vector4& r0, Vector4& r1,
                  Vector4& r2) {
    // Every item index must name a matrix in m. Example: weights 0.75 on bone 2, 0.25 on bone 5,
    // then 0, give 0.75 * m[2] + 0.25 * m[5], and the loop stops at the zero.
    const Matrix& a = m[w.items[0].index];
    Vector4 k(w.items[0].value);
    r0 = a.r0 * k;
    r1 = a.r1 * k;
    r2 = a.r2 * k;
    for (int i = 1; i < 4; ++i) {
        float v = w.items[i].value;
        // The negated test also stops at a NaN weight.
        if (!(v > 0.0f)) break;
        const Matrix& b = m[w.items[i].index];
        Vector4 kk(v);
        r0 += b.r0 * kk;
        r1 += b.r1 * kk;
        r2 += b.r2 * kk;
    }
}

template <bool TEX, bool NORM, bool COL>
void skinVariant(const Matrix* m, const VxBoneWeight* w, const float* src, unsigned int n,
                 float* dst) {
    // Counted in floats. With all three flags this is 3 + 2 + 3 + 1 = 9, the 36 bytes that
    // bytesPerVertex(7) gives, with normals at 5 and the colour word at 8.
    constexpr unsigned stride = 3 + (TEX ? 2 : 0) + (NORM ? 3 : 0) + (COL ? 1 : 0);
    constexpr unsigned normalAt = TEX ? 5 : 3;
    constexpr unsigned colorAt = 3 + (TEX ? 2 : 0) + (NORM ? 3 : 0);
    for (unsigned int k = 0; k < n; ++k, src += stride, dst += stride) {
        Vector4 r0, r1, r2;
        blend(m, w[k], r0, r1, r2);
        const float x = src[0], y = src[1], z = src[2];
        dst[0] = r0.x * x + r0.y * y + r0.z * z + r0.w;
        dst[1] = r1.x * x + r1.y * y + r1.z * z + r1.w;
        dst[2] = r2.x * x + r2.y * y + r2.z * z + r2.w;
        if (TEX) {
            dst[3] = src[3];
            dst[4] = src[4];
        }
        if (NORM) {
            const float nx = src[normalAt], ny = src[normalAt + 1], nz = src[normalAt + 2];
            // Normals take only the 3x3 part and are not renormalised, so a scaled bone changes
            // their length.
            dst[normalAt] = r0.x * nx + r0.y * ny + r0.z * nz;
            dst[normalAt + 1] = r1.x * nx + r1.y * ny + r1.z * nz;
            dst[normalAt + 2] = r2.x * nx + r2.y * ny + r2.z * nz;
        }
        if (COL) std::memcpy(dst + colorAt, src + colorAt, 4);
    }
}

}  // namespace

float* skinning(unsigned int format, const Matrix* m, const VxBoneWeight* w, const float* src,
                unsigned int n, float* dst) {
    if (!w) {
        std::memcpy(dst, src, size_t(n) * VxPrimitive::bytesPerVertex(format));
        return dst;
    }
    const bool tex = format & VxPrimitive::HAS_TEXTURE;
    const bool norm = format & VxPrimitive::HAS_NORMAL;
    const bool col = format & VxPrimitive::HAS_COLOR;
    switch ((tex ? 1 : 0) | (norm ? 2 : 0) | (col ? 4 : 0)) {
    case 0: skinVariant<false, false, false>(m, w, src, n, dst); break;
    case 1: skinVariant<true, false, false>(m, w, src, n, dst); break;
    case 2: skinVariant<false, true, false>(m, w, src, n, dst); break;
    case 3: skinVariant<true, true, false>(m, w, src, n, dst); break;
    case 4: skinVariant<false, false, true>(m, w, src, n, dst); break;
    case 5: skinVariant<true, false, true>(m, w, src, n, dst); break;
    case 6: skinVariant<false, true, true>(m, w, src, n, dst); break;
    default: skinVariant<true, true, true>(m, w, src, n, dst); break;
    }
    return dst;
}

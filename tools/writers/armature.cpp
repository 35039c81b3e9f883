/*
 * Serialises an ArmatureSpec into one byte string. First come one-byte bone and animation counts
 * and a 16-bit frame count per animation, zero-padded to a 16-byte boundary. Then come the bone
 * offset matrices, every pose record in animation, frame and bone order, the parent bytes, and the
 * NUL-terminated names.
 */
#include "writers/armature.hpp"

#include "writers/bytes.hpp"

namespace writers {

// The 2 + 2a header bytes rounded up to a multiple of 16: 1 animation gives 16, 7 give 16, 8 give
// 32.
size_t armatureHeaderSize(unsigned int anims) { return (2 * size_t(anims) + 17) & ~size_t(15); }

std::string writeArmature(const ArmatureSpec& spec) {
    std::string s;
    s += char(spec.bones.size());
    s += char(spec.anims.size());
    for (const auto& a : spec.anims) put16(s, unsigned(a.frames.size()));
    // Zero-fills from the last frame count up to the padded header size.
    s.resize(armatureHeaderSize(unsigned(spec.anims.size())), '\0');
    for (const auto& b : spec.bones)
        for (float f : b.offset) putf(s, f);
    for (const auto& a : spec.anims)
        for (const auto& frame : a.frames)
            for (const auto& r : frame) {
                for (float f : r.location) putf(s, f);
                for (float f : r.rotation) putf(s, f);
                for (float f : r.scale) putf(s, f);
            }
    for (const auto& b : spec.bones) s += char(b.parent);
    // size() + 1 also copies the terminating NUL, so names are separated by zero bytes.
    for (const auto& b : spec.bones) s.append(b.name.c_str(), b.name.size() + 1);
    for (const auto& a : spec.anims) s.append(a.name.c_str(), a.name.size() + 1);
    return s;
}

}  // namespace writers

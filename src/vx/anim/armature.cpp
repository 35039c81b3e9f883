/*
 * Checks armature file images and builds VxArmatureInstance over them. parse checks the header,
 * the frame counts, the sizes of the sections, each parent index and parent chain, and the name
 * lists, and returns a Layout of offsets. The constructor relies on those checks to set animation
 * pointers, parent indices and the name lookups without further bounds tests. The merged load
 * parses a base file and boneless action files and writes one new image. That image holds the
 * combined header, the base matrices and poses, each action's poses, the base parents and names,
 * and finally the action animation names.
 */
#include "vx/anim/armature.hpp"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

// Offsets of an armature image, every one checked against its length.
struct Layout {
    unsigned int bones = 0;     // the file's own bone count (byte 0)
    unsigned int anims = 0;     // byte 1
    size_t header = 0;          // H
    size_t poses = 0;           // first pose record
    size_t parents = 0;         // parent indices
    size_t animNames = 0;       // first animation name
    size_t end = 0;             // just past the last animation name
    unsigned long frames = 0;   // sum of the frame counts
};

[[noreturn]] void fail(const std::string& name, const std::string& why) {
    throw std::runtime_error(name + ": " + why);
}

unsigned int u16(const unsigned char* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }

// Walks count zero-terminated names from pos; returns the position after them.
size_t names(const unsigned char* p, size_t len, size_t pos, unsigned int count, const std::string& name,
             const char* what) {
    for (unsigned int i = 0; i < count; ++i) {
        // A position at or past len finds no zero byte, so a name list cut short by the end of the
        // image fails.
        const void* z = pos < len ? std::memchr(p + pos, 0, len - pos) : nullptr;
        if (!z) fail(name, std::string(what) + " name " + std::to_string(i) + " without its zero byte");
        pos = size_t(static_cast<const unsigned char*>(z) - p) + 1;
    }
    return pos;
}

// poseBones: records per frame (the file's own bone count, or the base's for
// an action file without bones).
Layout parse(const unsigned char* p, size_t len, const std::string& name, unsigned int poseBones) {
    Layout l;
    if (len < 2) fail(name, "shorter than its header");
    l.bones = p[0];
    l.anims = p[1];
    // Example: A = 3 gives (6 + 17) & ~15 = 16, A = 8 gives 32; H is always at least 2A + 2, so
    // the counts below lie inside it.
    l.header = VxArmatureInstance::headerSize(l.anims);
    if (len < l.header) fail(name, "shorter than its header");
    if (l.anims == 0) fail(name, "no animations");
    for (unsigned int i = 0; i < l.anims; ++i) {
        unsigned int n = u16(p + 2 + 2 * i);
        if (n == 0) fail(name, "animation " + std::to_string(i) + " has no frames");
        // The sum is at most 255 * 65535, which fits in unsigned long.
        l.frames += n;
    }
    l.poses = l.header + 48 * size_t(l.bones);
    l.parents = l.poses + 40 * size_t(poseBones) * size_t(l.frames);
    // The test is written so that len - parents is only taken when parents <= len.
    if (l.parents > len || len - l.parents < l.bones) fail(name, "shorter than its counts describe");
    const unsigned char* parent = p + l.parents;
    for (unsigned int i = 0; i < l.bones; ++i)
        if (parent[i] != 255 && parent[i] >= l.bones)
            fail(name, "bone " + std::to_string(i) + " has parent index " + std::to_string(parent[i]) +
                           " (bone count " + std::to_string(l.bones) + ")");
    // Following parents more than B times must revisit a bone; with B = 2, bones 0 and 1 naming
    // each other fail at step 2.
    for (unsigned int i = 0; i < l.bones; ++i) {
        unsigned int b = i;
        for (unsigned int steps = 0; b != 255; ++steps) {
            if (steps >= l.bones) fail(name, "parent cycle at bone " + std::to_string(i));
            b = parent[b];
        }
    }
    // Bone names start right after the B parent bytes, and animation names right after the bone
    // names.
    l.animNames = names(p, len, l.parents + l.bones, l.bones, name, "bone");
    l.end = names(p, len, l.animNames, l.anims, name, "animation");
    return l;
}

}  // namespace

VxArmatureInstance::VxArmatureInstance(const std::shared_ptr<VxFileData>& image, const std::string& name)
    : data(image), parentIndices(nullptr) {
    if (!data) throw std::invalid_argument(name + ": no file image");
    // A misaligned image is replaced with a new VxFileData built from the same bytes.
    if (reinterpret_cast<std::uintptr_t>(data->ptr()) % 16 != 0)
        data = std::make_shared<VxFileData>(image->ptr(), image->length(), true);
    const unsigned char* p = data->ptr();
    // The file's own bone count sets the records per frame; an empty image passes 0 so parse
    // reports it as too short.
    Layout l = parse(p, data->length(), name, p && data->length() ? p[0] : 0);
    animations.reserve(l.anims);
    // Pose records follow the offset matrices; each animation takes bones * frames records, so the
    // pointer advances by that much.
    const VxPoseBone* a = reinterpret_cast<const VxPoseBone*>(p + l.poses);
    for (unsigned int i = 0; i < l.anims; ++i) {
        animations.push_back(a);
        a += size_t(l.bones) * size_t(countAnimPoses(int(i)));
    }
    parentIndices = p + l.parents;
    boneIndex.items.reserve(l.bones);
    animIndex.items.reserve(l.anims);
    // strlen stays in bounds because parse found a zero byte ending every name.
    const char* s = reinterpret_cast<const char*>(parentIndices + l.bones);
    for (unsigned int i = 0; i < l.bones; ++i, s += std::strlen(s) + 1) boneIndex.add(s, int(i));
    for (unsigned int i = 0; i < l.anims; ++i, s += std::strlen(s) + 1) animIndex.add(s, int(i));
}

VxArmatureInstance::~VxArmatureInstance() = default;

std::string VxArmatureInstance::noSuch(const char* kind, int index, int count) {
    const std::string text = std::string("no ") + kind + " " + std::to_string(index) + " in the armature (";
    // Example: ("bone", 3, 0) gives "no bone 3 in the armature (it has none)".
    if (count <= 0) return text + "it has none)";
    return text + kind + "s 0.." + std::to_string(count - 1) + ")";
}

VxArmature VxArmatureInstance::load(const char* path) {
    return VxCache_load<VxArmatureInstance>(path, [path] {
        auto image = std::make_shared<VxFileData>(path, true);
        return std::make_shared<VxArmatureInstance>(image, path);
    });
}

std::string VxArmatureInstance::mergedKey(const char* base, const char** actionPaths, unsigned int n) {
    std::string key = base;
    // Example: base "a" with actions "b" and "c" gives "a;b;c"; n = 0 gives just "a".
    for (unsigned int i = 0; i < n; ++i) {
        key += ';';
        key += actionPaths[i];
    }
    return key;
}

VxArmature VxArmatureInstance::load(const char* base, const char** actionPaths, unsigned int n) {
    std::string key = mergedKey(base, actionPaths, n);
    return VxCache_load<VxArmatureInstance>(key.c_str(), [&]() {
        VxFileData baseFile(base);
        const unsigned char* bp = baseFile.ptr();
        // The base is parsed with its own bone count as the records per frame.
        Layout bl = parse(bp, baseFile.length(), base, baseFile.length() ? bp[0] : 0);

        std::vector<std::unique_ptr<VxFileData>> files;
        std::vector<Layout> layouts;
        unsigned long anims = bl.anims;
        for (unsigned int i = 0; i < n; ++i) {
            files.push_back(std::make_unique<VxFileData>(actionPaths[i]));
            const VxFileData& f = *files.back();
            unsigned int own = f.length() ? f.ptr()[0] : 0;
            // Any nonzero count fails; the larger-than-base case gets its own message first.
            if (own > bl.bones)
                fail(actionPaths[i], "action file with more bones(" + std::to_string(own) +
                                         ") than the base(" + std::to_string(bl.bones) + ")");
            if (own > 0) fail(actionPaths[i], "action file with bones of its own(" + std::to_string(own) + ")");
            // Action files have no matrices, so their poses start at H, with the base's bone count
            // of records per frame.
            layouts.push_back(parse(f.ptr(), f.length(), actionPaths[i], bl.bones));
            anims += layouts.back().anims;
        }
        // The total has to fit in byte 1 of the merged image.
        if (anims > 255) fail(key, "too many animations(" + std::to_string(anims) + ")");

        // Starts as a zero-filled merged header, so the padding after the frame counts is zero.
        std::vector<unsigned char> image(headerSize(unsigned(anims)), 0);
        image[0] = static_cast<unsigned char>(bl.bones);
        image[1] = static_cast<unsigned char>(anims);
        size_t at = 2;
        auto counts = [&](const unsigned char* p, const Layout& l) {
            std::memcpy(image.data() + at, p + 2, 2 * size_t(l.anims));
            at += 2 * size_t(l.anims);
        };
        auto append = [&](const unsigned char* p, size_t from, size_t to) {
            image.insert(image.end(), p + from, p + to);
        };
        // Frame counts go base first and then each action in order, which fixes the animation
        // indices of the merged armature.
        counts(bp, bl);
        for (unsigned int i = 0; i < n; ++i) counts(files[i]->ptr(), layouts[i]);
        append(bp, bl.header, bl.parents);
        for (unsigned int i = 0; i < n; ++i) append(files[i]->ptr(), layouts[i].header, layouts[i].parents);
        append(bp, bl.parents, bl.end);
        // A boneless action file has no bone names, so its animation names start at its parent
        // offset.
        for (unsigned int i = 0; i < n; ++i) append(files[i]->ptr(), layouts[i].animNames, layouts[i].end);

        auto merged = std::make_shared<VxFileData>(image.data(), image.size(), true);
        return std::make_shared<VxArmatureInstance>(merged, key);
    });
}

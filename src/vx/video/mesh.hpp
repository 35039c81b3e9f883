#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vx/math/matrix.hpp"
#include "vx/math/vector.hpp"
#include "vx/video/color.hpp"
#include "vx/video/texture.hpp"

// Fixed-function surface state set before drawing. A copy shares the texture.
class VxMaterial {
public:
    enum Attribute { USE_TEXTURE = 1, USE_LIGHT = 2, USE_COLOR = 4 };
    enum BlendMode { COPY = 0, MIX = 1, ADD = 2, SCREEN = 3 };

    VxMaterial();
    explicit VxMaterial(const std::shared_ptr<VxTextureInstance>& texture);
    explicit VxMaterial(unsigned int attribute);
    // From a model file's sub-mesh header (24 bytes, then the name and the
    // texture path fields) and the model's folder; the texture, when the
    // format has one, is loaded with REPEAT from the folder joined with the
    // stored path. A texture failure propagates.
    VxMaterial(const void* subMeshHeader, const std::string& folder);

    // Texture, lighting and blend function; restores nothing. Whether
    // blending is on belongs to the render layer.
    void apply() const;

    VxTexture texture;
    uint32_t attribute = 0;
    float diffuse = 1.0f;
    float specular = 1.0f;
    uint32_t shininess = 8;
    BlendMode blendMode = COPY;
};

// Chooses the material a sub-mesh is drawn with; the base keeps its own.
class VxDynamicMaterial {
public:
    VxDynamicMaterial() = default;
    virtual ~VxDynamicMaterial() = default;
    virtual const VxMaterial& operator()(int index, const char* name, const VxMaterial& own);
};

struct VxTexturedVertex {
    Vector3 mesh;
    Vector2 texture;
};
struct VxColoredVertex {
    Vector3 mesh;
    VxColor color;
};
struct VxTexturedColoredVertex {
    Vector3 mesh;
    Vector2 texture;
    VxColor color;
};
static_assert(sizeof(VxTexturedVertex) == 20, "vertex layout");
static_assert(sizeof(VxColoredVertex) == 16, "vertex layout");
static_assert(sizeof(VxTexturedColoredVertex) == 24, "vertex layout");

// Skinning weights of one vertex, most important first.
struct VxBoneWeight {
    struct Item {
        uint32_t index;
        float value;
    };
    Item items[4];
};
static_assert(sizeof(VxBoneWeight) == 32, "bone weight layout");

// A non-owning view of interleaved vertex data drawn through client arrays.
class VxPrimitive {
public:
    enum Format { HAS_TEXTURE = 1, HAS_NORMAL = 2, HAS_COLOR = 4 };
    enum Type { TRIANGLES = 0, TRIANGLE_STRIP = 1, TRIANGLE_FAN = 2 };

    VxPrimitive(const Vector3* v, unsigned int n);
    VxPrimitive(const VxTexturedVertex* v, unsigned int n);
    VxPrimitive(const VxColoredVertex* v, unsigned int n);
    VxPrimitive(const VxTexturedColoredVertex* v, unsigned int n);
    // Over a model sub-mesh: its header and the start of its vertex block;
    // the faces follow the vertices.
    VxPrimitive(const void* subMeshHeader, const void* vertexBlock);

    // Binds glDrawRangeElements and enables the vertex array. Throws
    // std::out_of_range "your OpenGL driver is too old!" without it.
    static void initialize();

    void draw(const VxMaterial& material, const float* vertexData) const;
    void draw(const VxMaterial& material) const;
    // All vertices as one fan, whatever the type; faces ignored.
    void drawFan(const VxMaterial& material) const;

    static unsigned int bytesPerVertex(unsigned int format) {
        return 4 * (3 + ((format & HAS_TEXTURE) ? 2 : 0) + ((format & HAS_NORMAL) ? 3 : 0) +
                    ((format & HAS_COLOR) ? 1 : 0));
    }
    static unsigned int offsetOfNormal(unsigned int format) {
        return (format & HAS_TEXTURE) ? 20 : 12;
    }
    static unsigned int offsetOfColor(unsigned int format) {
        return 4 * (3 + ((format & HAS_TEXTURE) ? 2 : 0) + ((format & HAS_NORMAL) ? 3 : 0));
    }

    uint32_t format;
    const float* vertices;
    uint32_t numVertices;
    const uint16_t* faces;
    uint32_t numFaces;
    Type type;

private:
    void setArrays(const float* data) const;
};

// Deforms count vertex records of the format from src into dst (room for
// count * bytesPerVertex bytes) by the 16-byte aligned bone matrices;
// texture coordinates and colours are copied. Null weights copy the records
// whole. Returns dst.
float* skinning(unsigned int format, const Matrix* matrices, const VxBoneWeight* weights,
                const float* src, unsigned int count, float* dst);

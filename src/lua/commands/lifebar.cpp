// The life bar of a player: icon, life and maximum in digits, and a bar
// coloured by the life, in the top-left corner of the screen.
#include "lua/commands/lifebar.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "lua/commands/commands.hpp"
#include "vx/system/screen.hpp"
#include "vx/model/displaylist.hpp"
#include "vx/model/model.hpp"
#include "vx/video/texture.hpp"
#include "zarv/digit.hpp"
#include "zarv/dlmesh.hpp"
#include "zarv/mesh.hpp"

namespace libcommands {

VxColor getLifeColor(const Fraction& life) {
    const int64_t d = life.d;
    if (d <= 0) return VxColor(255, 0, 0, 255);
    const int64_t n = std::clamp<int64_t>(life.n, 0, d);
    if (2 * n <= d) return VxColor(255, uint8_t(510 * n / d), 0, 255);
    return VxColor(uint8_t(510 * (d - n) / d), 255, 0, 255);
}

namespace {

constexpr const char* MODEL = "$LIB/action/lifebar/lifebar.qdm";

// Added as a child of a player's node; on ENTER builds the display for
// that player (its icon, its row by |id|), on RENDER queues it.
class LifeBarAnimator : public NodeAnimator {
public:
    // Draws in screen units from the bar's corner; reads the character
    // each frame and draws nothing once it is gone. A character without a
    // status shows the model alone.
    class Renderer : public BasicMeshRenderer {
    public:
        Renderer(VxDisplayList list, std::weak_ptr<NodeAnimator> p) : dl(std::move(list)), parent(std::move(p)) {}

        VxGLLayer getLayer() const override { return VxGLL_SCREEN; }

        void draw() const override {
            const std::shared_ptr<NodeAnimator> character = parent.lock();
            if (!character) return;
            if (character->getCharacterStatus()) {
                const Fraction life = character->getLife();
                glPushMatrix();
                glTranslated(0.5, -0.15, 0.0);
                glScaled(0.05, 0.05, 0.0);
                getLifeColor(life).apply();
                digit.draw(life.n, life.d);
                glPopMatrix();
                if (life.d > 0) drawBar(std::clamp(double(life.n) / double(life.d), 0.0, 1.0));
            }
            dl.draw();
        }

    private:
        // Filled in the current colour up to the life's share of 0.23..0.76,
        // the rest in grey-pink.
        static void drawBar(double k) {
            const float x = float(0.23 * (1.0 - k) + 0.76 * k);
            const VxMaterial plain;
            const Vector3 filled[4] = {{0.23f, -0.03f, 0}, {0.23f, -0.07f, 0}, {x, -0.03f, 0}, {x, -0.07f, 0}};
            VxPrimitive(filled, 4).draw(plain);
            VxColor(160, 128, 128, 255).apply();
            const Vector3 empty[4] = {{x, -0.03f, 0}, {x, -0.07f, 0}, {0.76f, -0.03f, 0}, {0.76f, -0.07f, 0}};
            VxPrimitive(empty, 4).draw(plain);
        }

        DLMesh dl;
        Digit digit;
        std::weak_ptr<NodeAnimator> parent;
    };

    ExecuteResult execute(const Event& event) override {
        if (event.type == Event::ENTER) {
            build();
        } else if (event.type == Event::RENDER && transform) {
            mesh::show(transform);
        }
        return CONTINUE;
    }

private:
    void build() {
        if (!parent) throw std::out_of_range("the life bar is below no character");
        if (!parent->parent) throw std::out_of_range("the character has no parent");
        const std::shared_ptr<NodeAnimator> character = parent->getSharedPtr();
        const char* name = character->getName();
        if (!name) throw std::out_of_range("createLifeBarAnimator: the character has no name for its icon");
        const VxMesh model = VxMeshInstance::load(MODEL);
        const std::string iconPath = std::string("$LIB/player/") + name + "/icon.png";
        (*model)["icon"].getMaterial().texture = VxTextureInstance::load(iconPath.c_str(), 0);
        // The list keeps the icon it was compiled with.
        const auto list = std::make_shared<VxDisplayListInstance>(model);
        transform = std::make_shared<NoRotationTransform>(std::make_shared<Renderer>(list, character));
        const int64_t id = character->getID();
        const double row = double(id < 0 ? -id : id) - 1.0;
        transform->location = Vector3d(-VxScreen().getAspect(), 1.0 - 0.2 * row, -1.0);
    }

    std::shared_ptr<NoRotationTransform> transform;
};

int createLifeBarAnimator(lua_State* L) { return newNode(L, std::make_shared<LifeBarAnimator>()); }

}  // namespace

extern const luaL_Reg lifebar[] = {
    ZARV_LUA_FUNCTION(createLifeBarAnimator),
    {nullptr, nullptr},
};

}  // namespace libcommands

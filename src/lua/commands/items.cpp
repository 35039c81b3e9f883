// Items: a player picks what lies under its aim point; a dropped item hops
// where it lies, flies to its picker and asks the script whether it is
// taken; and the first-aid kit count on the screen.
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "lua/commands/commands.hpp"
#include "vx/model/displaylist.hpp"
#include "vx/physics/collisionobject.hpp"
#include "vx/physics/shape.hpp"
#include "vx/system/screen.hpp"
#include "vx/video/color.hpp"
#include "zarv/attack.hpp"
#include "zarv/digit.hpp"
#include "zarv/dlmesh.hpp"
#include "zarv/input.hpp"
#include "zarv/mesh.hpp"

namespace libcommands {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double HOP = 32.0;  // frames of the hop
constexpr const char* ICON = "$LIB/action/icon/first_aid_kit.qdm";

// Sends RECEIVE to every item touched by a small sphere at the aim point of
// the node's controller, each update of action play.
class ItemPicker : public Command {
public:
    ItemPicker() : collision(std::make_shared<VxSphere>(0.5), nullptr) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::UPDATE) return CONTINUE;
        const Input& input = node.getInput();
        if (input.getState() != Input::STATES_ACTION) return CONTINUE;
        collision.setPosition(input.getAxis(Input::AXES_ACTION));
        const VxSharedDynamicsWorld& world = node.root().getWorld();
        commands::sendToCollisions(&node, world->contactTest(collision.ptr(), GROUP_CURSOR, GROUP_ITEM),
                                   Event::RECEIVE, true);
        return CONTINUE;
    }

private:
    VxCollisionObject collision;
};

// An item: hops and spins where it rests until picked, then flies to the
// picker; there the callback decides whether it rests again or is taken.
class ItemDropMotion : public Command {
public:
    ItemDropMotion(FactoryPtr pick, FactoryPtr get, lua_State* L)
        : pickEffect(std::move(pick)), getEffect(std::move(get)), callback(L) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        switch (event.type) {
        case Event::ENTER:
            enter(node);
            break;
        case Event::LEAVE:
            if (collision) collision->leave();
            break;
        case Event::RECEIVE:
            // Picked once: later touches (or one without a picker) change nothing.
            if (!picked && event.collision.attacker) {
                const NodePtr& picker = event.collision.attacker->getSharedPtr();
                if (collision) collision->leave();
                frame = 0.0;
                attacker = picker;
                putEffect(node, pickEffect);
                picked = true;
            }
            break;
        case Event::UPDATE:
            return picked ? fly(node, event.update.td) : hop(node, event.update.td);
        default:
            break;
        }
        return CONTINUE;
    }

private:
    void enter(NodeAnimator& node) {
        if (!collision) collision = std::make_unique<VxCollisionObject>(std::make_shared<VxSphere>(0.5), &node);
        origin = node.getPosition();
        frame = 0.0;
        picked = false;
        collision->setPosition(origin);
        collision->enter(node.root().getWorld(), GROUP_ITEM, GROUP_CURSOR);
    }

    ExecuteResult hop(NodeAnimator& node, double td) {
        frame += td;
        if (frame < HOP) {
            node.setPosition(Vector3d(origin.x, origin.y, origin.z + 0.25 * frame - 0.0078125 * frame * frame));
            node.setAngle(Angle(PI / 8.0 * frame - PI / 2.0));
        } else {
            frame = HOP;
            node.setPosition(origin);
            node.setAngle(Angle(-PI / 2.0));
        }
        return CONTINUE;
    }

    ExecuteResult fly(NodeAnimator& node, double td) {
        const NodePtr picker = attacker.lock();
        if (!picker) return doCallback(node, nullptr);
        const Vector3d p = node.getPosition(), q = picker->getPosition();
        const double d = (q - p).length(), step = td / 3.0;
        const bool reached = step >= d;
        node.setPosition(reached ? q : p + (q - p) * (step / d));
        return reached ? doCallback(node, picker) : CONTINUE;
    }

    // The effect at the item's place and facing, under the item's root;
    // a factory that makes nothing shows nothing.
    static void putEffect(NodeAnimator& node, const FactoryPtr& factory) {
        const NodePtr effect = factory->create();
        if (!effect) return;
        effect->setAngle(node.getAngle());
        effect->setPosition(node.getPosition());
        node.root().addChild(effect, 0.0);
    }

    ExecuteResult doCallback(NodeAnimator& node, const NodePtr& picker) {
        bool again = false;
        callback.call(
            1,
            [&picker](Lua& lua) {
                if (picker) lua.push(picker);
            },
            [&again](Lua& lua, int first) { again = lua.toBoolean(first); });
        if (again) {
            enter(node);
            return CONTINUE;
        }
        putEffect(node, getEffect);
        return DONE;
    }

    std::unique_ptr<VxCollisionObject> collision;
    Vector3d origin;
    double frame = 0.0;
    bool picked = false;
    std::weak_ptr<NodeAnimator> attacker;
    FactoryPtr pickEffect, getEffect;
    LuaValue callback;
};

// The first-aid kit icon and, right of it, the count the callback gives at
// each update; one row per player from the top-left of the screen.
class FirstAidKitAnimator : public NodeAnimator {
public:
    class Renderer : public BasicMeshRenderer {
    public:
        explicit Renderer(VxDisplayList list) : dl(std::move(list)) {}

        VxGLLayer getLayer() const override { return VxGLL_SCREEN; }

        // The digits take the current colour: white, whatever was drawn
        // before (an edge arrow leaves its red).
        void draw() const override {
            glPushMatrix();
            glTranslated(0.1, 0.0, 0.0);
            glScaled(0.05, 0.05, 0.0);
            VxColor(255, 255, 255, 255).apply();
            digit.draw(count);
            glPopMatrix();
            dl.draw();
        }

        Digit digit;
        DLMesh dl;
        int count = 0;
    };

    // The function (the last argument) is taken before the icon loads.
    explicit FirstAidKitAnimator(lua_State* L)
        : callback(L),
          renderer(std::make_shared<Renderer>(VxDisplayList_load(ICON))),
          transform(std::make_shared<NoRotationTransform>(renderer)) {}

    ExecuteResult execute(const Event& event) override {
        if (event.type == Event::ENTER) {
            // |id| in 64 bits: the most negative id has no 32-bit magnitude.
            const int64_t id = parent ? parent->getID() : -1;
            const double row = double(id < 0 ? -id : id) - 1.0;
            transform->location = Vector3d(1.0 - VxScreen().getAspect(), 0.9 - 0.2 * row, -1.0);
        } else if (event.type == Event::UPDATE) {
            int count = renderer->count;
            callback.call(1, [](Lua&) {}, [&count](Lua& lua, int first) { count = countOf(lua, first); });
            renderer->count = count;
        } else if (event.type == Event::RENDER && renderer->count > 0) {
            mesh::show(transform);
        }
        return CONTINUE;
    }

    const Renderer& getRenderer() const { return *renderer; }

private:
    // The callback's result by the integer rule; anything else is an error
    // of the callback.
    static int countOf(Lua& lua, int i) {
        const double n = luaargs::roundHalfEven(lua.toNumber(i, "createFirstAidKitAnimator"));
        if (!(n >= double(INT32_MIN) && n <= double(INT32_MAX)))
            throw std::out_of_range("createFirstAidKitAnimator: the count is out of range");
        return int(n);
    }

    LuaValue callback;
    std::shared_ptr<Renderer> renderer;
    std::shared_ptr<NoRotationTransform> transform;
};

// ---- Lua functions --------------------------------------------------------

int pickItem(lua_State* L) { return newCommand(L, new ItemPicker()); }

// The function is the last argument.
int itemDropMotion(lua_State* L) {
    const FactoryPtr pick = factoryArg(L, 1), get = factoryArg(L, 2);
    return newCommand(L, new ItemDropMotion(pick, get, L));
}

int createFirstAidKitAnimator(lua_State* L) { return newNode(L, std::make_shared<FirstAidKitAnimator>(L)); }

}  // namespace

extern const luaL_Reg items[] = {
    ZARV_LUA_FUNCTION(pickItem),
    ZARV_LUA_FUNCTION(itemDropMotion),
    ZARV_LUA_FUNCTION(createFirstAidKitAnimator),
    {nullptr, nullptr},
};

}  // namespace libcommands

// The enemy launcher (entries 1 to 3 of "libenemy"): a scene node that
// keeps the level's enemies on a 30 x 30 grid of 16-unit cells and brings
// them into the scene only near the player. When the player changes cell,
// enemies more than two cells away go back onto the grid (with the life
// they have left) and the cells one ahead of the player spawn, ordinary
// enemies up to a limit, unique ones always (reported to a Lua callback).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "zarv/action_scene.hpp"
#include "zarv/animator.hpp"
#include "zarv/combat.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"

namespace libenemy {

namespace {

class SceneEnemies : public NodeAnimator {
public:
    static constexpr int TILE_COUNT = 30;
    // Enemies put back at one change of cell at most.
    static constexpr size_t MAX_PUT_BACK = 16;

    struct Position {
        int32_t x, y;
        bool operator==(const Position& p) const { return x == p.x && y == p.y; }
    };

    // The cell of world coordinate a (unclamped): positions are clamped to
    // +-2^30 first, so the cell always fits.
    static int32_t cellOf(double a) {
        const double bound = 1073741824.0;
        a = a < -bound ? -bound : a > bound ? bound : a;
        return int32_t((a + 232.0) * 0.0625);
    }
    static Position cellOf(double x, double y) { return Position{cellOf(x), cellOf(y)}; }

    // Takes the callback from the top of L's stack.
    SceneEnemies(lua_State* L, int32_t l, const Position& start) : previousPosition(start), limit(l), callback(L) {}
    ~SceneEnemies() override;

    ExecuteResult execute(const Event& event) override {
        if (event.type == Event::UPDATE) update();
        return CONTINUE;
    }

    // An enemy waiting at (x, y) until its cell spawns.
    void add(double x, double y, const std::shared_ptr<AnimatorFactory>& factory, bool unique) {
        MapElement& m = cell(cellOf(x), cellOf(y));
        (unique ? m.uniqueItems : m.items).push_back(Item{x, y, factory, 0});
    }

    // Forgets the enemy: it stays where it is, never put back nor reported.
    void removeEnemy(const NodeAnimator* enemy) {
        for (size_t i = 0; i < activeEnemies.size(); ++i) {
            const std::shared_ptr<NodeAnimator> a = activeEnemies[i].animator.lock();
            if (a && a.get() == enemy) {
                activeEnemies.erase(activeEnemies.begin() + long(i));
                return;
            }
        }
    }

private:
    struct Item {
        double x, y;
        std::shared_ptr<AnimatorFactory> factory;
        int32_t life;  // 0 or less: the factory's
    };
    struct MapElement {
        std::vector<Item> items, uniqueItems;
    };
    struct ActiveEnemy {
        std::shared_ptr<AnimatorFactory> factory;
        std::weak_ptr<NodeAnimator> animator;
        bool isUnique;
        uint64_t serial;  // names the entry across callbacks
    };

    static int clampCell(int64_t c) { return c < 0 ? 0 : c >= TILE_COUNT ? TILE_COUNT - 1 : int(c); }
    MapElement& cell(int64_t x, int64_t y) { return emap[clampCell(x)][clampCell(y)]; }

    // The index of the entry with `serial`, looked for from `hint` on first;
    // npos when a callback has erased it.
    size_t indexOf(uint64_t serial, size_t hint) const {
        if (hint < activeEnemies.size() && activeEnemies[hint].serial == serial) return hint;
        for (size_t i = 0; i < activeEnemies.size(); ++i)
            if (activeEnemies[i].serial == serial) return i;
        return size_t(-1);
    }

    void update() {
        const std::shared_ptr<NodeAnimator> player = findPlayer(*this);
        if (!player) return;
        const Vector3d p = player->getPosition();
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        const Position c = cellOf(p.x, p.y);
        if (c == previousPosition) return;
        const int64_t dx = int64_t(c.x) - previousPosition.x, dy = int64_t(c.y) - previousPosition.y;
        previousPosition = c;
        remove(c);
        if (dx != 0) {
            const int64_t k = dx > 0 ? c.x + 1 : c.x - 1;
            activateEnemy(k, c.y);
            activateEnemy(k, int64_t(c.y) - 1);
            activateEnemy(k, int64_t(c.y) + 1);
        }
        if (dy != 0) {
            const int64_t k = dy > 0 ? c.y + 1 : c.y - 1;
            activateEnemy(c.x, k);
            activateEnemy(int64_t(c.x) - 1, k);
            activateEnemy(int64_t(c.x) + 1, k);
        }
    }

    // Puts the enemies outside the 5 x 5 cells around c back onto the grid.
    // The walk follows a snapshot of the entries, each found again by its
    // serial, so callbacks may add and forget enemies meanwhile.
    void remove(const Position& c) {
        std::vector<std::shared_ptr<NodeAnimator>> collected;
        std::vector<uint64_t> serials;
        serials.reserve(activeEnemies.size());
        for (const ActiveEnemy& a : activeEnemies) serials.push_back(a.serial);
        size_t hint = 0;
        for (const uint64_t serial : serials) {
            size_t i = indexOf(serial, hint);
            if (i == size_t(-1)) continue;
            hint = i + 1;
            const std::shared_ptr<NodeAnimator> node = activeEnemies[i].animator.lock();
            if (!node || !node->parent) {
                activeEnemies.erase(activeEnemies.begin() + long(i));
                hint = i;
                continue;
            }
            const Vector3d e = node->getPosition();
            if (!std::isfinite(e.x) || !std::isfinite(e.y)) continue;
            const Position ec = cellOf(e.x, e.y);
            if (std::llabs(int64_t(ec.x) - c.x) <= 2 && std::llabs(int64_t(ec.y) - c.y) <= 2) continue;
            const CharacterStatus* status = node->getCharacterStatus();
            if (!status || collected.size() >= MAX_PUT_BACK || status->receive.life <= 0) continue;
            const int32_t life = status->receive.life;
            const ActiveEnemy entry = activeEnemies[i];
            collected.push_back(node);
            if (entry.isUnique) {
                try {
                    doCallback(node, false);
                } catch (...) {
                    // Those already put back still leave; this one stays.
                    collected.pop_back();
                    terminateAll(collected);
                    throw;
                }
                i = indexOf(serial, i);
                if (i == size_t(-1)) {
                    // Forgotten by the callback: it stays in the scene.
                    collected.pop_back();
                    continue;
                }
            }
            MapElement& m = cell(ec.x, ec.y);
            (entry.isUnique ? m.uniqueItems : m.items).push_back(Item{e.x, e.y, entry.factory, life});
            activeEnemies.erase(activeEnemies.begin() + long(i));
            hint = i;
        }
        terminateAll(collected);
    }

    static void terminateAll(const std::vector<std::shared_ptr<NodeAnimator>>& nodes) {
        for (const std::shared_ptr<NodeAnimator>& node : nodes) NodeAnimator::terminate(node);
    }

    // Spawns the cell: its ordinary enemies while the scene has room, then
    // all its unique ones. Enemies added to the cell meanwhile wait.
    void activateEnemy(int64_t x, int64_t y) {
        MapElement& m = cell(x, y);
        const std::shared_ptr<NodeAnimator> group = root().enemies();
        const int64_t room = int64_t(limit) - int64_t(group->countChildren());
        const int64_t n = room < int64_t(m.items.size()) ? room : int64_t(m.items.size());
        for (int64_t k = 0; k < n; ++k) {
            const Item item = m.items.front();
            addEnemy(item, false);
            m.items.erase(m.items.begin());
        }
        if (m.uniqueItems.empty()) return;
        std::vector<Item> pending;
        pending.swap(m.uniqueItems);
        size_t k = 0;
        try {
            while (k < pending.size()) {
                const std::shared_ptr<NodeAnimator> node = addEnemy(pending[k], true);
                ++k;
                doCallback(node, true);
            }
        } catch (...) {
            // The ones not spawned wait again, before any added meanwhile.
            m.uniqueItems.insert(m.uniqueItems.begin(), pending.begin() + long(k), pending.end());
            throw;
        }
    }

    std::shared_ptr<NodeAnimator> addEnemy(const Item& item, bool isUnique) {
        const std::shared_ptr<NodeAnimator> node = item.factory->create();
        if (!node) throw std::out_of_range("createEnemyLauncher: the factory made no node");
        // Without a status there is no life to give.
        if (item.life > 0)
            if (CharacterStatus* status = node->getMutableCharacterStatus()) status->receive.life = item.life;
        node->setPosition(Vector3d(item.x, item.y, node->getHeight() * 0.5));
        const std::shared_ptr<NodeAnimator> group = root().enemies();
        group->addChild(node, 0.0);
        activeEnemies.push_back(ActiveEnemy{item.factory, node, isUnique, ++serials});
        return node;
    }

    void doCallback(const std::shared_ptr<NodeAnimator>& node, bool spawned) {
        callback.call(
            1,
            [&](Lua& lua) {
                lua.push(node);
                lua.push(spawned);
            },
            [](Lua&, int) {});
    }

    MapElement emap[TILE_COUNT][TILE_COUNT];
    Position previousPosition;
    int32_t limit;
    std::vector<ActiveEnemy> activeEnemies;
    LuaValue callback;
    uint64_t serials = 0;
};

SceneEnemies::~SceneEnemies() = default;

SceneEnemies& launcherArg(lua_State* L, int i) {
    auto* launcher = dynamic_cast<SceneEnemies*>(Lua(L).geta(i).get());
    if (!launcher) luaL_argerror(L, i, "enemy launcher expected");
    return *launcher;
}

// ---- Lua functions --------------------------------------------------------

// (limit, x, y, callback): the callback is the last argument.
int createEnemyLauncher(lua_State* L) {
    const int limit = luaargs::integer(L, 1);
    const double x = luaargs::finiteNumber(L, 2);
    const double y = luaargs::finiteNumber(L, 3);
    Lua(L).push(std::shared_ptr<NodeAnimator>(
        std::make_shared<SceneEnemies>(L, limit, SceneEnemies::cellOf(x, y))));
    return 1;
}

// (launcher, x, y, factory, unique) → the launcher.
int addEnemyToLauncher(lua_State* L) {
    SceneEnemies& launcher = launcherArg(L, 1);
    const bool unique = lua_toboolean(L, 5) != 0;
    const std::shared_ptr<AnimatorFactory> factory = Lua(L).getaf(4);
    const double y = luaargs::finiteNumber(L, 3);
    const double x = luaargs::finiteNumber(L, 2);
    launcher.add(x, y, factory, unique);
    lua_pushvalue(L, 1);
    return 1;
}

int removeEnemyFromLauncher(lua_State* L) {
    SceneEnemies& launcher = launcherArg(L, 1);
    launcher.removeEnemy(Lua(L).geta(2).get());
    return 0;
}

}  // namespace

extern const luaL_Reg launcher[] = {
    ZARV_LUA_FUNCTION(createEnemyLauncher),
    ZARV_LUA_FUNCTION(addEnemyToLauncher),
    ZARV_LUA_FUNCTION(removeEnemyFromLauncher),
    {nullptr, nullptr},
};

}  // namespace libenemy

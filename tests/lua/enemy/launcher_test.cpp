// The enemy launcher: cells, spawn order, the limit, unique enemies and
// their callback, putting enemies back with their life, re-entrant
// callbacks and factories; and "startsWith".
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua/host/field.hpp"

namespace {

using luahost::Dummy;
using luahost::Field;

// What happens, in order: "make <tag>" when a factory makes an enemy,
// "ENTER <tag>" / "LEAVE <tag>" from the enemy, and whatever Lua writes
// with note(text).
std::vector<std::string>* events = nullptr;

int note(lua_State* L) {
    events->push_back(luaL_checkstring(L, 1));
    return 0;
}

// Makes stand-ins tagged `tag` with life `life`.
class Tagged : public AnimatorFactory {
public:
    Tagged(std::string t, int l = 100) : tag(std::move(t)), life(l) {}
    std::shared_ptr<NodeAnimator> create() override {
        events->push_back("make " + tag);
        auto d = std::make_shared<TaggedDummy>(tag);
        d->status.receive.life = life;
        d->status.maxOfLife = 100;
        d->height = 2.0;
        d->hasStatus = hasStatus;
        made.push_back(d);
        return d;
    }

    class TaggedDummy : public Dummy {
    public:
        explicit TaggedDummy(std::string t) : tag(std::move(t)) {}
        ExecuteResult execute(const Event& event) override {
            if (event.type == Event::ENTER) events->push_back("ENTER " + tag);
            if (event.type == Event::LEAVE) events->push_back("LEAVE " + tag);
            return CONTINUE;
        }
        std::string tag;
    };

    std::string tag;
    int life;
    bool hasStatus = true;
    std::vector<std::shared_ptr<Dummy>> made;
};

// The world x (or y) of the middle of cell c.
double mid(int c) { return 16.0 * c - 224.0; }

// A field with the player (id 1) in the middle of cell (5, 5) and the
// launcher "L" made there (limit `limit`), entered. The callback notes
// "in" when a unique enemy spawns and "out" when it is put back.
struct Level {
    Field f;
    std::vector<std::string> log;
    std::shared_ptr<Dummy> player;
    std::shared_ptr<NodeAnimator> launcher;

    explicit Level(const std::string& limit = "100", const std::string& callback = "") {
        events = &log;
        lua_register(f.L(), "note", note);
        player = f.player(mid(5), mid(5));
        f.ok("L = enemy.createEnemyLauncher(" + limit + ", " + std::to_string(mid(5)) + ", " +
             std::to_string(mid(5)) + ", " +
             (callback.empty() ? "function(e, spawned) note(spawned and 'in' or 'out') end" : callback) + ")");
        launcher = f.node("L");
        f.scene->addChild(launcher, 0.0);
        f.enter();
    }
    ~Level() { events = nullptr; }

    // A factory global `name` tagged `name`.
    std::shared_ptr<Tagged> factory(const std::string& name, int life = 100) {
        auto t = std::make_shared<Tagged>(name, life);
        f.set(name.c_str(), std::shared_ptr<AnimatorFactory>(t));
        return t;
    }
    // An item of factory `name` in the middle of cell (cx, cy).
    void item(const std::string& name, int cx, int cy, bool unique = false) {
        f.ok("enemy.addEnemyToLauncher(L, " + std::to_string(mid(cx)) + ", " + std::to_string(mid(cy)) + ", " + name +
             ", " + (unique ? "true" : "false") + ")");
    }
    // The player to the middle of cell (cx, cy), then one update.
    void moveTo(int cx, int cy) {
        player->position = Vector3d(mid(cx), mid(cy), 0.0);
        f.update();
    }
    // The log so far, joined by "; ", and then forgotten.
    std::string take() { return luahost::takeLog(log); }
    size_t enemies() const { return f.scene->enemies()->countChildren(); }
};

TEST(EnemyLauncher, SpawnsTheLeadingCellsInOrder) {
    const struct {
        int toX, toY;
        const char* made;
    } cases[] = {
        {6, 5, "make 7,5; make 7,4; make 7,6"},
        {4, 5, "make 3,5; make 3,4; make 3,6"},
        {5, 6, "make 5,7; make 4,7; make 6,7"},
        // Diagonal: the corner cell comes twice; its enemy spawned the first time.
        {6, 6, "make 7,6; make 7,5; make 7,7; make 6,7; make 5,7"},
        // A jump still spawns only the cells next to the new one.
        {9, 5, "make 10,5; make 10,4; make 10,6"},
        // Back in the first cell: the player has no cell change.
        {5, 5, ""},
    };
    for (const auto& c : cases) {
        Level level;
        for (int x = 2; x <= 10; ++x)
            for (int y = 2; y <= 8; ++y) {
                const std::string tag = std::to_string(x) + "," + std::to_string(y);
                level.factory(tag);
                level.item("_G['" + tag + "']", x, y);
            }
        level.moveTo(c.toX, c.toY);
        std::string made;
        for (const std::string& e : level.log)
            if (e.rfind("make", 0) == 0) made += (made.empty() ? "" : "; ") + e;
        EXPECT_EQ(made, c.made) << c.toX << "," << c.toY;
    }
}

TEST(EnemyLauncher, CellsOfPositionsAtAndBeyondTheGrid) {
    // The launcher at (0, 0) counts cell (14, 14) as the player's.
    Level level;
    level.factory("a");
    level.f.ok("L2 = enemy.createEnemyLauncher(100, 0, 0, function() end)");
    level.f.scene->addChild(level.f.node("L2"), 0.0);
    // x = 24 is cell 16: it comes ahead when the player reaches cell 15.
    level.f.ok("enemy.addEnemyToLauncher(L2, 24, 0, a, false)");
    level.player->position = Vector3d(7.9, 0.0, 0.0);  // still cell 14
    level.f.update();
    EXPECT_EQ(level.enemies(), 0u);
    level.player->position = Vector3d(8.0, 0.0, 0.0);  // cell 15
    level.f.update();
    EXPECT_EQ(level.enemies(), 1u);

    // Beyond the grid: x = 248 is the player's cell 30, its leading cell
    // 31 spawns the border cell 29, where x = 247.9 and x = 1e9 fell.
    Level edge;
    auto b = edge.factory("b");
    edge.f.ok("enemy.addEnemyToLauncher(L, 247.9, " + std::to_string(mid(5)) + ", b, false)"
              "enemy.addEnemyToLauncher(L, 1e9, " + std::to_string(mid(5)) + ", b, false)"
              "enemy.addEnemyToLauncher(L, -240, " + std::to_string(mid(5)) + ", b, false)");
    edge.player->position = Vector3d(248.0, mid(5), 0.0);
    edge.f.update();
    EXPECT_EQ(b->made.size(), 2u);
    // x = -240 is cell 0 (-0.5 truncates to 0): spawned from cell 1 going
    // down.
    edge.player->position = Vector3d(mid(1), mid(5), 0.0);
    edge.f.update();
    EXPECT_EQ(b->made.size(), 3u);
    // A non-finite player position is no change; huge ones never overflow
    // a cell.
    edge.take();
    for (double x : {double(NAN), double(INFINITY), -double(INFINITY)}) {
        edge.player->position = Vector3d(x, mid(5), 0.0);
        edge.f.update();
    }
    EXPECT_EQ(edge.take(), "");
    for (double x : {1e300, -1e300, 3e9}) {
        edge.player->position = Vector3d(x, x, 0.0);
        edge.f.update();
    }
}

TEST(EnemyLauncher, TheLimitHoldsOrdinaryEnemiesOnlyAndUniqueOnesAreReported) {
    Level level("10");
    for (int i = 0; i < 9; ++i) level.f.enemy(-200, -200);
    level.factory("o");
    level.factory("u");
    for (int i = 0; i < 3; ++i) level.item("o", 7, 5);
    level.item("u", 7, 5, true);
    level.item("u", 7, 5, true);
    level.take();
    level.moveTo(6, 5);
    EXPECT_EQ(level.take(), "make o; ENTER o; make u; ENTER u; in; make u; ENTER u; in");
    EXPECT_EQ(level.enemies(), 12u);

    // The free slots are counted in 64 bits: the lowest limit spawns none.
    Level low("-2147483648");
    low.factory("o");
    low.item("o", 7, 5);
    low.moveTo(6, 5);
    EXPECT_EQ(low.enemies(), 0u);
    Level high("2147483647");
    high.factory("o");
    high.item("o", 7, 5);
    high.moveTo(6, 5);
    EXPECT_EQ(high.enemies(), 1u);
}

TEST(EnemyLauncher, PutsFarEnemiesBackWithTheirLifeAndBringsThemBack) {
    Level level;
    auto fresh = level.factory("o");
    auto rare = level.factory("u");
    level.item("o", 7, 5);
    level.item("o", 7, 5);
    level.item("u", 7, 5, true);
    level.moveTo(6, 5);
    ASSERT_EQ(fresh->made.size(), 2u);
    ASSERT_EQ(rare->made.size(), 1u);
    auto near = fresh->made[0], far = fresh->made[1], unique = rare->made[0];
    EXPECT_EQ(far->status.receive.life, 100);  // the factory's life
    level.take();

    // The player goes to cell (10, 5): an enemy exactly two cells away in x
    // and y stays; three away goes back.
    near->position = Vector3d(mid(8), mid(7), 0.0);
    far->position = Vector3d(mid(7), mid(7), 5.0);
    far->setLife(3);
    unique->position = Vector3d(mid(7), mid(6), 0.0);
    level.moveTo(10, 5);
    // The callback hears of the unique one before it leaves.
    EXPECT_EQ(level.take(), "out; LEAVE o; LEAVE u");
    EXPECT_EQ(near->parent, level.f.scene->enemies().get());
    EXPECT_EQ(far->parent, nullptr);
    EXPECT_EQ(unique->parent, nullptr);

    // Back towards cell 7: the one put back comes again where it was, with
    // its life, its centre half its height up; the unique one with it.
    level.moveTo(8, 5);
    level.moveTo(8, 6);
    level.moveTo(8, 7);
    const std::string back = level.take();
    EXPECT_NE(back.find("make o; ENTER o"), std::string::npos) << back;
    EXPECT_NE(back.find("make u; ENTER u; in"), std::string::npos) << back;
    ASSERT_EQ(fresh->made.size(), 3u);
    EXPECT_EQ(fresh->made[2]->status.receive.life, 3);
    EXPECT_EQ(fresh->made[2]->position.x, mid(7));
    EXPECT_EQ(fresh->made[2]->position.y, mid(7));
    EXPECT_EQ(fresh->made[2]->position.z, 1.0);
    EXPECT_EQ(rare->made.size(), 2u);
}

TEST(EnemyLauncher, KeepsTheDyingTheStatuslessAndTheLostActive) {
    Level level;
    auto o = level.factory("o");
    for (int i = 0; i < 3; ++i) level.item("o", 7, 5);
    level.moveTo(6, 5);
    ASSERT_EQ(o->made.size(), 3u);
    for (auto& d : o->made) d->position = Vector3d(mid(0), mid(0), 0.0);
    o->made[0]->setLife(0);
    o->made[1]->hasStatus = false;
    o->made[2]->position = Vector3d(NAN, 0.0, 0.0);
    level.moveTo(10, 5);
    for (auto& d : o->made) EXPECT_NE(d->parent, nullptr);
}

// A life carried back is given only to a node with a status.
TEST(EnemyLauncher, CarriedLifeNeedsAStatus) {
    Level level;
    auto o = level.factory("o");
    level.item("o", 7, 5);
    level.moveTo(6, 5);
    o->made[0]->setLife(3);
    level.moveTo(10, 5);
    ASSERT_EQ(o->made[0]->parent, nullptr);
    o->hasStatus = false;
    level.moveTo(9, 5);
    level.moveTo(8, 5);
    ASSERT_EQ(o->made.size(), 2u);
    EXPECT_EQ(o->made[1]->status.receive.life, 100);
    EXPECT_NE(o->made[1]->parent, nullptr);
}

TEST(EnemyLauncher, PutsBackSixteenAtOneChange) {
    Level level;
    auto o = level.factory("o");
    for (int i = 0; i < 20; ++i) level.item("o", 7, 5);
    level.moveTo(6, 5);
    ASSERT_EQ(o->made.size(), 20u);
    level.moveTo(12, 5);
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(o->made[i]->parent == nullptr, i < 16) << i;
    level.moveTo(13, 5);
    for (size_t i = 16; i < 20; ++i) EXPECT_EQ(o->made[i]->parent, nullptr) << i;
}

TEST(EnemyLauncher, RemovedEnemiesAreNeitherPutBackNorReported) {
    Level level;
    auto u = level.factory("u");
    level.item("u", 7, 5, true);
    level.item("u", 7, 5, true);
    level.moveTo(6, 5);
    ASSERT_EQ(u->made.size(), 2u);
    level.f.set("first", std::shared_ptr<NodeAnimator>(u->made[0]));
    level.f.ok("enemy.removeEnemyFromLauncher(L, first)");
    level.take();
    level.moveTo(10, 5);
    EXPECT_EQ(level.take(), "out; LEAVE u");
    EXPECT_NE(u->made[0]->parent, nullptr);
    // A node the launcher never made: nothing happens.
    level.f.ok("enemy.removeEnemyFromLauncher(L, scene)");
}

// Callbacks and factories that change the launcher while it walks.
TEST(EnemyLauncher, ReentrantCallbacksAndFactories) {
    // A callback forgetting the enemy it hears about, and the next one: the
    // first stays, the second is still put back; nothing is put back twice.
    Level level("100",
                "function(e, spawned) note(spawned and 'in' or 'out') "
                "if not spawned then enemy.removeEnemyFromLauncher(L, e) "
                "enemy.removeEnemyFromLauncher(L, e) end end");
    auto u = level.factory("u");
    for (int i = 0; i < 3; ++i) level.item("u", 7, 5, true);
    level.moveTo(6, 5);
    level.take();
    level.moveTo(11, 5);
    EXPECT_EQ(level.take(), "out; out; out");
    for (auto& d : u->made) EXPECT_NE(d->parent, nullptr);

    // A callback adding unique enemies to the cell being spawned: they wait
    // for the cell's next turn. Forgetting others meanwhile is safe too.
    Level adder("100",
                "function(e, spawned) note(spawned and 'in' or 'out') "
                "if spawned and n < 3 then n = n + 1 enemy.addEnemyToLauncher(L, " + std::to_string(mid(7)) +
                    ", " + std::to_string(mid(5)) + ", u, true) enemy.removeEnemyFromLauncher(L, e) end end");
    adder.f.ok("n = 0");
    auto au = adder.factory("u");
    adder.item("u", 7, 5, true);
    adder.moveTo(6, 5);
    EXPECT_EQ(au->made.size(), 1u);
    adder.moveTo(5, 5);
    adder.moveTo(6, 5);
    EXPECT_EQ(au->made.size(), 2u);

    // A Lua factory adding to the cell being spawned and forgetting enemies
    // while it spawns: the new items wait for the cell's next turn.
    Level lua;
    auto inner = lua.factory("o");
    lua.f.ok("made = {}\n"
             "outer = commands.createLuaFactory(function() "
             "  enemy.addEnemyToLauncher(L, " + std::to_string(mid(7)) + ", " + std::to_string(mid(5)) + ", o, false) "
             "  for _, e in ipairs(made) do enemy.removeEnemyFromLauncher(L, e) end "
             "  local e = machine.createSimpleNode() made[#made + 1] = e note('outer') return e end)");
    lua.item("outer", 7, 5);
    lua.item("outer", 7, 5);
    lua.moveTo(6, 5);
    EXPECT_EQ(lua.take(), "outer; outer");
    EXPECT_EQ(inner->made.size(), 0u);
    lua.moveTo(5, 5);
    lua.moveTo(6, 5);
    EXPECT_EQ(inner->made.size(), 2u);
}

TEST(EnemyLauncher, ErrorsOfScriptsAndFactories) {
    Level level;
    level.factory("o");
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"enemy.createEnemyLauncher('x', 0, 0, function() end)", "bad argument #1 to 'createEnemyLauncher'"},
        {"enemy.createEnemyLauncher(2^31, 0, 0, function() end)", "bad argument #1 to 'createEnemyLauncher'"},
        {"enemy.createEnemyLauncher(1, 0/0, 0, function() end)", "bad argument #2 to 'createEnemyLauncher'"},
        {"enemy.createEnemyLauncher(1, 0, 1/0, function() end)", "bad argument #3 to 'createEnemyLauncher'"},
        {"enemy.createEnemyLauncher(1, 0, 0, 5)", "function expected"},
        {"enemy.createEnemyLauncher(1, 0, 0)", "function expected"},
        {"enemy.addEnemyToLauncher(scene, 0, 0, o, false)", "bad argument #1 to 'addEnemyToLauncher'"},
        {"enemy.addEnemyToLauncher(o, 0, 0, o, false)", "bad argument #1 to 'addEnemyToLauncher'"},
        // Read order: launcher, unique, factory, y, x.
        {"enemy.addEnemyToLauncher(L, 'x', 'y', nil, false)", "bad argument #4 to 'addEnemyToLauncher'"},
        {"enemy.addEnemyToLauncher(L, 'x', 'y', o, false)", "bad argument #3 to 'addEnemyToLauncher'"},
        {"enemy.addEnemyToLauncher(L, 0/0, 0, o, false)", "bad argument #2 to 'addEnemyToLauncher'"},
        {"enemy.addEnemyToLauncher(L, 0, -1/0, o, false)", "bad argument #3 to 'addEnemyToLauncher'"},
        {"enemy.removeEnemyFromLauncher(scene, scene)", "bad argument #1 to 'removeEnemyFromLauncher'"},
        {"enemy.removeEnemyFromLauncher(L, o)", "bad argument #2 to 'removeEnemyFromLauncher'"},
    };
    for (const auto& c : cases) {
        const std::string e = level.f.run(c.call);
        EXPECT_NE(e.find(c.message), std::string::npos) << c.call << "\n" << e;
    }
    // Chained: each call returns the launcher.
    level.f.ok("assert(enemy.addEnemyToLauncher(enemy.addEnemyToLauncher(L, 1, 2, o, nil), 3, 4, o, 1) == L)");
}

TEST(EnemyLauncher, CallbackErrorsAndEmptyFactoriesAreOutOfRange) {
    Level level("100", "function(e, spawned) error('no room for ' .. tostring(spawned)) end");
    level.factory("u");
    level.item("u", 7, 5, true);
    level.player->position = Vector3d(mid(6), mid(5), 0.0);
    EXPECT_NE(luahost::thrownBy([&] { level.f.update(); }).find("no room for true"), std::string::npos);

    // Failing while putting back: those already put back leave, the one
    // whose callback failed stays.
    Level back("100", "function(e, spawned) if not spawned then error('stuck') end end");
    auto o = back.factory("o");
    auto u = back.factory("u");
    back.item("o", 7, 5);
    back.item("u", 7, 5, true);
    back.moveTo(6, 5);
    back.player->position = Vector3d(mid(10), mid(5), 0.0);
    EXPECT_NE(luahost::thrownBy([&] { back.f.update(); }).find("stuck"), std::string::npos);
    EXPECT_EQ(o->made[0]->parent, nullptr);
    EXPECT_NE(u->made[0]->parent, nullptr);

    // A factory that makes nothing names the command.
    Level empty;
    struct Nothing : AnimatorFactory {
        std::shared_ptr<NodeAnimator> create() override { return nullptr; }
    };
    empty.f.set("none", std::shared_ptr<AnimatorFactory>(std::make_shared<Nothing>()));
    empty.item("none", 7, 5);
    empty.player->position = Vector3d(mid(6), mid(5), 0.0);
    EXPECT_NE(luahost::thrownBy([&] { empty.f.update(); }).find("createEnemyLauncher"), std::string::npos);
}

TEST(StartsWith, ComparesBytesUpToThePrefixsFirstZero) {
    Field f;
    f.ok("assert(enemy.startsWith('abc', 'ab') == true)\n"
         "assert(enemy.startsWith('ab', 'abc') == false)\n"
         "assert(enemy.startsWith('abc', '') == true)\n"
         "assert(enemy.startsWith('', '') == true)\n"
         "assert(enemy.startsWith('abc', 'b') == false)\n"
         "assert(enemy.startsWith('axy', 'a\\0c') == true)\n"
         "assert(enemy.startsWith('a\\0b', 'a\\0c') == true)\n"
         "assert(enemy.startsWith(123, 12) == true)");
    // The prefix is checked first.
    f.fails("enemy.startsWith(nil, nil)", "bad argument #2 to 'startsWith'");
    f.fails("enemy.startsWith(nil, 'a')", "bad argument #1 to 'startsWith'");
}

}  // namespace

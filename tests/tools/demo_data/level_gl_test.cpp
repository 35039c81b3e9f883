// The demo's level built by its own scripts on the Lua test host, with a
// mouse and keyboard the test drives: where its people wait on the field,
// the elder's talk and pose, and the potion and the log of the hits after
// it.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cmath>
#include <memory>
#include <string>

#include "field_triangles.hpp"
#include "lua/host/host.hpp"
#include "lua/widget/inputs.hpp"
#include "support/fake_input.hpp"
#include "support/gl_test.hpp"
#include "support/loopback.hpp"
#include "support/mail_builder.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/file/path.hpp"
#include "vx/net/socket.hpp"
#include "zarv/input.hpp"
#include "zarv/mail/mail.hpp"

namespace {

using demotest::Triangle;

// The scripts loaded as the game loads them (no scene entered), their log
// kept in `lines`. The options are not written: the data folder is every
// test's.
const char* const LOAD = R"(
lines = {}
print = function(line) lines[#lines + 1] = line end
Z = assert(loadfile("scene.lua"))(action, ai, commands, commands2, enemy, machine, particle, terrain, widget)
Z.save = function() end
)";

class DemoLevelPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::sharedLoop();
        VxPath_setExeDirForTesting(ZARVIK_DEMO_DIR);
        VxPath_realPath("$LIB/");
        host.ok(LOAD);
        field = demotest::readTerrainTriangles(std::string(ZARVIK_DEMO_DIR) + "/stage/field/field.qdt");
    }

    // The raised faces of the field (walls, rocks' sides and tops) that a
    // body `width` across and `height` tall standing on the ground at
    // (x, y) would lie in; the ramp's slope is ground one walks up.
    int facesIn(double x, double y, double width, double height) const {
        int n = 0;
        for (const Triangle& t : field) {
            if (!(t.upright() || (t.flat() && t.minZ() >= 0.1f))) continue;
            if (t.minZ() >= height) continue;
            n += demotest::distanceFromAbove(t, x, y) < width / 2 ? 1 : 0;
        }
        return n;
    }

    luahost::Host host;
    std::vector<Triangle> field;
};

// Every enemy waits on open ground, clear of the rocks and walls, so it
// spawns where it can move (an imp inside a rock only turned on the spot).
TEST_F(DemoLevelPlaces, EveryEnemyWaitsOnOpenGround) {
    host.ok("count = #Z.level.ENEMIES");
    const int count = int(host.number("count"));
    ASSERT_GT(count, 5);
    for (int i = 1; i <= count; ++i) {
        host.ok("local e = Z.level.ENEMIES[" + std::to_string(i) + "]\n"
                "kind, x, y = e[1], e[2], e[3]\n"
                "width, height = Z.cast.ENEMIES[kind].width, Z.cast.ENEMIES[kind].height");
        const double x = host.number("x"), y = host.number("y");
        EXPECT_EQ(facesIn(x, y, host.number("width"), host.number("height")), 0) << "enemy " << i << " at " << x
                                                                                  << ", " << y;
    }
}

// The elder stands where no hero starts, online or alone: a hero who
// rises at her start meets no talk there.
TEST_F(DemoLevelPlaces, NoHeroStartsWithinTheEldersReach) {
    host.ok("far = math.huge\n"
            "for id = 0, 31 do\n"
            "  local x, y = Z.onlineScript.spot(id)\n"
            "  far = math.min(far, math.sqrt((x - Z.level.ELDER.x) ^ 2 + (y - Z.level.ELDER.y) ^ 2))\n"
            "end");
    EXPECT_GT(host.number("far"), 5.0) << "the talk starts within 3, and he stands still";
}

// The level entered, player 1 on the mouse and keyboard of a fake driver.
class Level : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::sharedLoop();
        VxPath_setExeDirForTesting(ZARVIK_DEMO_DIR);
        VxPath_realPath("$LIB/");
        InputDriver_set(driver);
        inputs = std::make_unique<InputList>();
        libwidget::devices[0] = 0;
        VxMixer::settings = VxMixer::Settings();
        mixer = std::make_unique<VxMixer>();
        SDL_PauseAudio(1);
        host = std::make_unique<luahost::Host>();
        host->ok(LOAD);
        beforeTheLevel();
        host->ok(R"(
level = Z.level.scene()
hero, elder, state = Z.level.current.hero, Z.level.current.elder, Z.level.current.state
function logged(line)
    for _, l in ipairs(lines) do if l == line then return true end end
    return false
end
-- The first line after the line `after` that starts with `start`; nil for none.
function firstAfter(after, start)
    local seen = false
    for _, l in ipairs(lines) do
        if seen and l:sub(1, #start) == start then return l end
        seen = seen or l == after
    end
end
)");
        scene = host->node("level");
        scene->executeEnterR(Animator::Event(Animator::Event::ENTER));
        aimAt(4, 0);
        frames(10);
    }
    // What a test sets up once the scripts are loaded.
    virtual void beforeTheLevel() {}
    void TearDown() override {
        if (scene) scene->removeChildren();
        scene.reset();
        host.reset();
        mixer.reset();
        inputs.reset();
        InputDriver_set(nullptr);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) scene->executeR(luahost::updateEvent(1.0));
    }
    // The pointer's ray straight down onto (x, y): the hero runs there.
    void aimAt(double x, double y) {
        driver->rayA = Vector3d(x, y, 10);
        driver->rayB = Vector3d(x, y, 0);
    }
    bool logged(const std::string& line) {
        host->ok("seen = logged('" + line + "')");
        return host->boolean("seen");
    }
    // Frames until the log holds `line` (at most `limit`); whether it did.
    bool until(const std::string& line, int limit) {
        for (int i = 0; i < limit && !logged(line); ++i) frames(1);
        return logged(line);
    }
    // 'h' held for a few frames, then let go.
    void drink() {
        driver->keys[104] = true;
        frames(3);
        driver->keys[104] = false;
        frames(30);
    }
    // The space bar pressed for a few frames, then let go.
    void space() {
        driver->keys[32] = true;
        frames(3);
        driver->keys[32] = false;
        frames(3);
    }
    int kits() {
        host->ok("kits = state.kits");
        return int(host->number("kits"));
    }

    std::shared_ptr<testsupport::FakeDriver> driver = std::make_shared<testsupport::FakeDriver>();
    std::unique_ptr<InputList> inputs;
    std::unique_ptr<VxMixer> mixer;
    std::unique_ptr<luahost::Host> host;
    std::shared_ptr<NodeAnimator> scene;
};

// 'h' at full life keeps the potion; hurt, she drinks it; without one
// nothing changes but the word why. The first hit after the drink is
// logged with what it took from the life she had then, each later one
// with what it took from the life the hit before left.
TEST_F(Level, APotionIsKeptAtFullLifeAndEachHitCountsFromTheLifeBeforeIt) {
    host->ok("state.kits = 1");
    drink();
    EXPECT_EQ(kits(), 1);
    EXPECT_TRUE(logged("demo: potion kept: life is full"));

    host->ok("machine.addLifeOf(hero, -50)");
    drink();
    EXPECT_EQ(kits(), 0);
    ASSERT_TRUE(logged("demo: hero drinks a potion, life 90"));
    drink();
    EXPECT_TRUE(logged("demo: no potion to drink"));
    host->ok("life = machine.getLifeOf(hero)");
    EXPECT_EQ(host->number("life"), 90);

    // An imp at her side (she stands: the pointer rests on her).
    host->ok("imp = Z.cast.enemy('imp', 500, Z.level.current.fx, ai.createEnemyAI(2.0, 12.0, true))\n"
             "action.addEnemy(level, imp)\n"
             "commands.setPosition(imp, commands.createVector(5.2, 0, 0.7))");
    std::string hit;
    for (int i = 0; i < 300 && hit.empty(); ++i) {
        frames(1);
        host->ok("hit = firstAfter('demo: hero drinks a potion, life 90', 'demo: hero hit damage ') or ''");
        hit = host->text("hit");
    }
    EXPECT_EQ(hit, "demo: hero hit damage 6 life 84");

    // Each hit after it counts from the life the hit before left (not from
    // the drink): "damage/life" as logged, and as the lives make them.
    host->ok(R"(
function hitsAfterTheDrink()
    local got, want, before, seen = {}, {}, 90, false
    for _, l in ipairs(lines) do
        local damage, life = l:match('^demo: hero hit damage (%d+) life (%d+)$')
        if seen and damage then
            got[#got + 1] = damage .. '/' .. life
            want[#want + 1] = (before - life) .. '/' .. life
            before = tonumber(life)
        end
        seen = seen or l == 'demo: hero drinks a potion, life 90'
    end
    return #got, table.concat(got, ' '), table.concat(want, ' ')
end)");
    for (int i = 0; i < 900; ++i) {
        host->ok("n, got, want = hitsAfterTheDrink()");
        if (host->number("n") >= 3) break;
        frames(1);
    }
    ASSERT_GE(host->number("n"), 3) << host->text("got");
    EXPECT_EQ(host->text("got"), host->text("want"));
}

// The elder raises his arm to talk and lowers it once the talk is over,
// though the hero still stands beside him.
TEST_F(Level, TheElderStandsAgainOnceTheTalkIsOver) {
    const auto elder = host->node("elder");
    host->ok("ex, ey = Z.level.ELDER.x, Z.level.ELDER.y");
    aimAt(host->number("ex") - 1.5, host->number("ey"));
    ASSERT_TRUE(until("demo: dialogue shown: Elder: Imps have come down from the hills.", 300));
    host->ok("x, y = commands.unpackVector(commands.getPosition(hero))");
    aimAt(host->number("x"), host->number("y"));
    frames(10);
    EXPECT_EQ(elder->getTimer().current.index, 6) << "talking";

    // The right button ends the talk.
    driver->mask = 4;
    frames(3);
    driver->mask = 0;
    int standing = 0;
    for (int i = 0; i < 60 && standing < 10; ++i) {
        frames(1);
        standing = elder->getTimer().current.index == 0 ? standing + 1 : 0;
    }
    EXPECT_EQ(standing, 10) << "he stands again";
    EXPECT_FALSE(logged("demo: dialogue shown: Elder: The gate on the platform leads home. Mind the golems!"));
}

// The hero's whirlwinds beside the elder leave him on his spot with all
// his life (each knocked him a few units off the path and took 24 of his
// 80 life).
TEST_F(Level, TheHerosWhirlwindsLeaveTheElderOnHisSpot) {
    host->ok("ex, ey = Z.level.ELDER.x, Z.level.ELDER.y");
    const double ex = host->number("ex"), ey = host->number("ey");
    aimAt(ex - 1.2, ey - 0.4);
    ASSERT_TRUE(until("demo: dialogue shown: Elder: Imps have come down from the hills.", 300));
    frames(30);
    host->ok("x, y = commands.unpackVector(commands.getPosition(hero))");
    aimAt(host->number("x"), host->number("y"));
    // The first press ends the talk; each one after, her breath back, is a
    // whirlwind.
    for (int i = 0; i < 6; ++i) {
        driver->mask = 4;
        frames(3);
        driver->mask = 0;
        frames(100);
    }
    host->ok("specials = 0\n"
             "for _, l in ipairs(lines) do if l == 'demo: hero special move' then specials = specials + 1 end end\n"
             "life, most = machine.getLifeOf(elder)\n"
             "x, y = commands.unpackVector(commands.getPosition(elder))\n"
             "hx, hy = commands.unpackVector(commands.getPosition(hero))");
    ASSERT_GE(host->number("specials"), 4);
    EXPECT_LT(std::hypot(host->number("hx") - ex, host->number("hy") - ey), 2.6) << "he was in her reach";
    EXPECT_EQ(host->number("life"), host->number("most"));
    EXPECT_LT(std::hypot(host->number("x") - ex, host->number("y") - ey), 0.1);
}

// The partner lasts through the first imps: the four of the first cell
// all come at her (the hero stands away, nothing hurts her), and after ten
// seconds of their blows she still has most of her life. (She took every
// blow of the four once, and fell within five seconds.)
TEST_F(Level, ThePartnerLastsThroughTheBlowsOfTheFirstImps) {
    host->ok("machine.setSafeTimeOf(hero, 100000)\n"
             "partner = Z.level.current.partner\n"
             "local x, y = commands.unpackVector(commands.getPosition(partner))\n"
             "for i = 1, 4 do\n"
             "  local imp = Z.cast.enemy('imp', 600 + i, Z.level.current.fx, ai.createEnemyAI(2.0, 12.0, true))\n"
             "  action.addEnemy(level, imp)\n"
             "  local a = i * math.pi / 2\n"
             "  commands.setPosition(imp, commands.createVector(x + 1.5 * math.cos(a), y - 1 + 1.5 * math.sin(a), 0.7))\n"
             "end");
    frames(300);
    host->ok("life, most = machine.getLifeOf(partner)");
    const double life = host->number("life"), most = host->number("most");
    EXPECT_LT(life, most) << "the imps reached her";
    EXPECT_GT(life, most / 2);
}

// The space menu and the level's end stand on one spot: the end's window
// takes the menu's place (the menu was drawn over "She fell after ...").
TEST_F(Level, TheEndsWindowTakesTheMenusPlace) {
    space();
    ASSERT_TRUE(logged("demo: menu opened"));
    ASSERT_EQ(scene->widgets()->countChildren(), 1u);
    host->ok("machine.addLifeOf(hero, -1000)");
    ASSERT_TRUE(until("demo: game over", 5));
    frames(1);
    EXPECT_TRUE(logged("demo: menu closed for the banner"));
    EXPECT_EQ(scene->widgets()->countChildren(), 1u) << "the banner alone";
}

// While the end's window stands the space bar opens no menu over it.
TEST_F(Level, NoMenuOpensOverTheEndsWindow) {
    host->ok("machine.addLifeOf(hero, -1000)");
    ASSERT_TRUE(until("demo: game over", 5));
    space();
    EXPECT_TRUE(logged("demo: menu: not while the end is shown"));
    EXPECT_FALSE(logged("demo: menu opened"));
    EXPECT_EQ(scene->widgets()->countChildren(), 1u) << "the banner alone";
}

// The level online as the host's game: the scripts' connection goes to a
// plain peer, which greets it as client 0.
class HostsLevel : public Level {
protected:
    void beforeTheLevel() override {
        uint16_t port = 0;
        testsupport::Fd listener = testsupport::listenLoopback(&port);
        host->setShared("client", std::make_shared<TCPClient>("127.0.0.1", port));
        host->setShared("mails", std::make_shared<MailBuffer>());
        relay = testsupport::acceptOne(listener.get(), 5000);
        ASSERT_TRUE(relay.valid());
        ASSERT_TRUE(testsupport::writeAll(relay.get(), testsupport::mail::bare(testsupport::mail::CONNECT, 0)));
        host->ok("Z.online = {name = 'alice', client = client, mails = mails}");
    }
    testsupport::Fd relay;
};

// A host who falls just before her connection ends plays on alone: the
// session's end takes the fall's banner's place, and she rises at her
// start as a fallen host does, instead of being sent to the title.
TEST_F(HostsLevel, AHostWhoFallsJustBeforeTheSessionEndsRisesAndPlaysOnAlone) {
    ASSERT_TRUE(until("demo: online as client 0", 60));
    host->ok("machine.addLifeOf(hero, -machine.getLifeOf(hero))");
    ASSERT_TRUE(until("demo: hero fell", 5));
    frames(30);
    relay.reset();
    ASSERT_TRUE(until("demo: banner: Session ended - The connection was lost - you play on alone", 60));
    EXPECT_TRUE(until("demo: hero back at the start", 90));
    host->ok("offline, over = Z.online == nil, state.over");
    EXPECT_TRUE(host->boolean("offline"));
    EXPECT_FALSE(host->boolean("over"));
    frames(120);
    host->ok("alive = machine.getLifeOf(hero) > 0");
    EXPECT_TRUE(host->boolean("alive"));
}

}  // namespace

/*
 * Test helpers for fight scenes: Mark nodes log their tag, any damage received and their pose when
 * entered; HitRecorder logs the hits a node deals and takes; Facing turns local vectors by its
 * angle. Arena fills the scene with effect pools, a ground terrain and a Lua function `fighter`,
 * which fighter() and weapon() call after storing their C++ commands in Lua globals. Those globals
 * are read by the Lua they run at once, so each call may overwrite the last. Logs build up in
 * shared vectors until take() or takeEffects() joins and empties them.
 */
#include "lua/host/arena.hpp"

#include <cmath>
#include <cstdio>

namespace luahost {

namespace {

// Three significant digits, with anything smaller than 5e-4 in magnitude printed as 0, so float
// noise and -0 both read "0": 1e-5 gives "0", 1.23456 gives "1.23".
std::string number(double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.3g", std::fabs(v) < 5e-4 ? 0.0 : v);
    return s;
}

// 17 significant digits let the Lua code read back the very same double that was passed in.
std::string exact(double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.17g", v);
    return s;
}

// Entries are joined by "; " and the log is emptied, so each call reports only what happened since
// the previous one.
std::string joinAndClear(std::vector<std::string>& log) {
    std::string s;
    for (const std::string& e : log) s += (s.empty() ? "" : "; ") + e;
    log.clear();
    return s;
}

}  // namespace

Animator::ExecuteResult Mark::execute(const Event& event) {
    switch (event.type) {
        case Event::ENTER:
            // The damage shows only once an ATTACK has reached this mark, e.g. "hit 7 1 2 0";
            // before that, e.g. "hit 1 2 0".
            log.push_back(tag + (shown ? " " + std::to_string(damage) : "") + " " + number(position.x) + " " +
                          number(position.y) + " " + number(angle()));
            return CONTINUE;
        case Event::ATTACK:
            shown = true;
            damage = event.collision.damage;
            return CONTINUE;
        case Event::UPDATE:
            // An update ends the mark at once, so each effect logs only its ENTER.
            return DONE;
        default:
            return CONTINUE;
    }
}

Animator::ExecuteResult HitRecorder::executeCommand(NodeAnimator&, const Event& event) {
    // Only ATTACK and RECEIVE are recorded, as "ATTACK <damage> <pause>"; all other events pass
    // by.
    if (event.type == Event::ATTACK || event.type == Event::RECEIVE)
        log.push_back(std::string(event.type == Event::ATTACK ? "ATTACK " : "RECEIVE ") +
                      std::to_string(event.collision.damage) + " " + number(event.collision.pause));
    return CONTINUE;
}

std::string HitRecorder::take() { return joinAndClear(log); }

Vector3d Facing::toWorldDirection(const Vector3d& v) const {
    // The quarter turn makes local +y point along the angle: (0, 1) becomes (cos a, sin a), and at
    // angle 0, (0, 1) becomes (1, 0). z is left as is.
    const double b = angle() - 1.5707963267948966;
    const double c = std::cos(b), s = std::sin(b);
    return Vector3d(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

Arena::Arena(bool withPools) {
    const char* const pools[][2] = {{"createGuardEffect", "guard"},   {"createKOEffect", "ko"},
                                    {"createDamageViewer", "damage"}, {"createCriticalEffect", "critical"},
                                    {"createHitEffect", "remote"}};
    for (const auto& p : pools) {
        // Without pools the loop stops before its first step, so no pool is set at all.
        if (!withPools) break;
        set("pool", std::shared_ptr<AnimatorFactory>(std::make_shared<MarkFactory>(p[1], effects)));
        ok(std::string("action.setPool(scene, '") + p[0] + "', pool)");
    }
    set("hitEffect", std::shared_ptr<AnimatorFactory>(std::make_shared<MarkFactory>("hit", effects)));
    // Each fighter gets a controller of the given width and height 1.8, a timer, the facing and
    // hit commands, then any extra commands, and starts at z 0.9.
    ok("ground = machine.createTerrainMachine()\n"
       "local list = commands.createCommandList()\n"
       "commands.addToCommandList(list, terrain.addBodyToTerrain(terrain.createGroundBody(ground)))\n"
       "machine.setCommandToMachine(ground, list)\n"
       "commands.addChild(scene, ground)\n"
       "function fighter(maker, group, name, id, x, y, status, guards, extra, facing, hits, width)\n"
       "  local m = machine[maker](status, name, id, 5, 6, guards)\n"
       "  local list = commands.createCommandList()\n"
       "  commands.addToCommandList(list, commands.createCharacterController(width, 1.8, m))\n"
       "  commands.addToCommandList(list, commands.createTimer(0))\n"
       "  commands.addToCommandList(list, facing)\n"
       "  commands.addToCommandList(list, hits)\n"
       "  for _, c in ipairs(extra) do commands.addToCommandList(list, c) end\n"
       "  machine.setCommandToMachine(m, list)\n"
       "  if group == 'player' then action.addPlayer(scene, m) else action.addEnemy(scene, m) end\n"
       "  commands.setPosition(m, commands.createVector(x, y, 0.9))\n"
       "  return m\n"
       "end\n");
}

Fighter Arena::fighter(const std::string& maker, const std::string& group, const std::string& name, int id, double x,
                       double y, const std::string& status, const std::string& guards, const std::string& extra,
                       double width) {
    Fighter f;
    f.hits = std::make_shared<HitRecorder>();
    f.facing = std::make_shared<Facing>();
    set("facing", std::shared_ptr<Command>(f.facing));
    set("hits", std::shared_ptr<Command>(f.hits));
    ok(name + " = fighter('" + maker + "', '" + group + "', '" + name + "', " + std::to_string(id) + ", " +
       exact(x) + ", " + exact(y) + ", " + status + ", " + guards + ", " + extra + ", facing, hits, " + exact(width) + ")");
    f.node = node(name.c_str());
    return f;
}

Fighter Arena::weapon(const std::string& name, const std::string& owner, const std::string& command) {
    Fighter f;
    f.hits = std::make_shared<HitRecorder>();
    set("hits", std::shared_ptr<Command>(f.hits));
    ok(name + " = machine.createCollisionMachine()\n"
              "local list = commands.createCommandList()\n"
              "commands.addToCommandList(list, " + command + ")\n"
              "commands.addToCommandList(list, hits)\n"
              "machine.setCommandToMachine(" + name + ", list)\n"
              "commands.addChild(" + owner + ", " + name + ")\n");
    f.node = node(name.c_str());
    return f;
}

void Arena::setClock(NodeAnimator& node, int index, double time) {
    Timer& t = node.getMutableTimer();
    // Current and next get the same clip and time, and the next event is NONE, so no change is
    // pending for the following update.
    t.current.index = t.next.index = index;
    t.current.time = t.next.time = time;
    t.next.event = Timer::NONE;
}

std::string Arena::takeEffects() { return joinAndClear(effects); }

}  // namespace luahost

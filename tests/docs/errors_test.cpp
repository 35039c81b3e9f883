// The errors a script meets, in the guide's form: a wrong argument reads
// "bad argument #N to '<function>' (...)", and an error of a command while
// the scene runs begins with the name of the function that made it. Each
// case is a script and its exact message; the messages the guide's error
// table shows (docs/scripting.md) are checked to stand there word for word.
#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "docs.hpp"
#include "lua/host/host.hpp"
#include "support/armature_writer.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/core/resource.hpp"

namespace {

using luahost::Host;

// A figure as the demo's: eight bones and nine animations, in files whose
// paths replace ARM and QDM in a script; messages show the armature as the
// demo's hero, "chara/hero/hero.arm".
struct Figure {
    testsupport::TempDir dir;
    std::string armature, model;

    Figure() {
        armature = dir.put("hero.arm", testsupport::writeArmature(testsupport::makeArmature(8, {5, 5, 5, 5, 5, 5, 5, 5, 5})));
        model = dir.put("hero.qdm", testsupport::writeQdm({testsupport::makeSquare(testsupport::QDM_WEIGHTS, "body", 1.0f, {0})}));
    }
    ~Figure() { VxCache_clear(); }

    static void replace(std::string& text, const std::string& from, const std::string& to) {
        for (size_t at; !from.empty() && (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    }
    std::string script(std::string text) const {
        replace(text, "ARM", "'" + armature + "'");
        replace(text, "QDM", "'" + model + "'");
        return text;
    }
    std::string shown(std::string message) const {
        replace(message, armature, "chara/hero/hero.arm");
        return message;
    }
};

// Lines put before a failing call, so that it stands on line 12 as the
// guide's examples do.
const std::string LINE_12(11, '\n');

struct Case {
    const char* setup;  // run first; it must succeed
    const char* call;   // fails at once; empty: the scene fails once it runs
    const char* message;
    bool inGuide;  // the guide's error table shows the message
};

// The setup's globals: `m` a plain machine, `hero` a machine with a body,
// clock and skinned mesh of the figure, not yet in the scene, `skin` its
// mesh. A global `root` is entered instead of the scene.
const char* const COMMON =
    "m = machine.createMachine()\n"
    "v = commands.createVector(0, 0, 0)\n"
    "function figure(first)\n"
    "  local node = machine.createMachine()\n"
    "  local list = commands.createCommandList()\n"
    "  skin = commands.createSkinMesh(ARM, QDM)\n"
    "  commands.addToCommandList(list, commands.createCharacterController(0.6, 1.8, node))\n"
    "  commands.addToCommandList(list, commands.createTimer(first or 0))\n"
    "  commands.addToCommandList(list, commands.createStandardTimerUpdater())\n"
    "  commands.addToCommandList(list, skin)\n"
    "  commands.addToCommandList(list, commands.addZRotation(skin))\n"
    "  return machine.setCommandToMachine(node, list), list\n"
    "end\n"
    "hero, heroList = figure()\n";

const Case CASES[] = {
    // Arguments: sizes, players, objects without the part the function needs.
    {"", "commands.createCharacterController(1, 0.3, m)",
     "scene.lua:12: bad argument #2 to 'createCharacterController' (number above 0.3 expected)", true},
    {"", "commands.createCharacterController(-1, 2, m)",
     "scene.lua:12: bad argument #1 to 'createCharacterController' (number of at least 0 expected)", false},
    {"", "widget.getInputOf(4)", "scene.lua:12: bad argument #1 to 'getInputOf' (player out of range (0 to 3))",
     true},
    {"", "commands.getBoneIndexOf(commands.noneCommand(), 'hips')",
     "scene.lua:12: bad argument #1 to 'getBoneIndexOf' (command with an armature expected)", true},
    {"", "commands.addZRotation(commands.noneCommand())",
     "scene.lua:12: bad argument #1 to 'addZRotation' (command with a mesh expected)", true},
    {"", "commands.createSubMesh(QDM, commands.noneCommand(), skin)",
     "scene.lua:12: bad argument #2 to 'createSubMesh' (command with bone matrices expected)", false},
    {"", "commands.createSubMesh(QDM, skin, skin)",
     "scene.lua:12: bad argument #3 to 'createSubMesh' (command with a transform expected)", false},
    {"", "action.setInputState(m, true)",
     "scene.lua:12: bad argument #1 to 'setInputState' (node with an input expected)", true},
    {"", "action.addPlayer(m, hero)", "scene.lua:12: bad argument #1 to 'addPlayer' (action scene expected)", true},
    {"", "action.getPool(m, 'createHitEffect')",
     "scene.lua:12: bad argument #1 to 'getPool' (action scene expected)", false},
    {"", "commands.getPlayerOfID(m, 1)",
     "scene.lua:12: bad argument #1 to 'getPlayerOfID' (node in an action scene expected)", true},
    {"", "action.anyWidgetsRuns(m)",
     "scene.lua:12: bad argument #1 to 'anyWidgetsRuns' (node in an action scene expected)", false},
    // Nodes that can't be added where the call puts them.
    {"action.addEnemy(scene, hero)", "action.addPlayer(scene, hero)",
     "scene.lua:12: bad argument #2 to 'addPlayer' (the node has a parent already)", true},
    {"action.addEnemy(scene, hero)", "commands.addChild(m, hero)",
     "scene.lua:12: bad argument #2 to 'addChild' (the node has a parent already)", false},
    {"commands.addChild(m, hero)", "commands.addChild(hero, m)",
     "scene.lua:12: bad argument #2 to 'addChild' (a node can't be added below itself or its descendants)", true},
    {"commands.addChild(m, hero)", "commands.launchEffect(m, commands.createLuaFactory(function() return hero end), v)",
     "scene.lua:12: bad argument #2 to 'launchEffect' (the factory's node: the node has a parent already)", false},
    // While the scene runs: the command that failed is named by its maker,
    // also when the script called that function by another name, and the
    // innermost command is named, not the list that holds it.
    {"commands.addToCommandList(heroList, commands.goTowardCursor(0.3, 6))\n"
     "action.addPlayer(scene, hero)",
     "", "goTowardCursor: the node has no input", true},
    {"local go = commands.goTowardCursor\n"
     "machine.setCommandToMachine(m, go(0.3, 6))\n"
     "action.addPlayer(scene, m)",
     "", "goTowardCursor: the node has no input", false},
    {"hero = figure(12)\n"
     "action.addPlayer(scene, hero)",
     "", "createSkinMesh: chara/hero/hero.arm: no animation 12 in the armature (animations 0..8)", true},
    {"action.addPlayer(scene, hero)\n"
     "pin = machine.setCommandToMachine(machine.createMachine(), commands.linkPositionToBone(12, 0, 0, 0))\n"
     "commands.addChild(hero, pin)",
     "", "linkPositionToBone: no bone 12 in the armature (bones 0..7)", true},
    {"action.addEnemy(scene, m)\n"
     "pin = machine.setCommandToMachine(machine.createMachine(), commands.linkPositionToBone(0, 0, 0, 0))\n"
     "commands.addChild(m, pin)",
     "", "linkPositionToBone: the node has no armature", true},
    {"commands.catchEnterEventOf(scene, function() end)", "", "catchEnterEventOf: the node has no parent", true},
    {"action.addPlayer(scene, hero)\n"
     "local launcher = commands.createAnimatorLauncher(v, commands.createLuaFactory(function() return hero end))\n"
     "action.addEnemy(scene, machine.setCommandToMachine(m, launcher))",
     "", "createAnimatorLauncher: the node has a parent already", true},
    {"root = machine.createMachine()\n"
     "commands.addChild(root, hero)",
     "", "createCharacterController: the node is in no action scene", true},
    // A message that names its command already is not named twice; a
    // script's own error keeps its place.
    {"root = machine.setCommandToMachine(m, commands.syncPositionToParent(v))", "",
     "syncPositionToParent: the node has no parent", false},
    {"root = commands.createCollisionRing(1, 0.2, 10, 0, 0, 1)", "", "createCollisionRing: the node has no parent",
     false},
    {"commands.catchEnterEventOf(m, function() error('no more arrows') end)\n"
     "action.addEnemy(scene, m)",
     "", "scene.lua:1: no more arrows", false},
};

// What goes wrong once the scene (or `root`) enters and runs two updates;
// "" when nothing does.
std::string sceneError(Host& host) {
    try {
        lua_getglobal(host.L(), "root");
        const bool ownRoot = !lua_isnil(host.L(), -1);
        lua_pop(host.L(), 1);
        if (ownRoot) {
            host.node("root")->executeEnterR(Animator::Event(Animator::Event::ENTER));
            host.node("root")->executeR(luahost::updateEvent(1.0));
        } else {
            host.enter();
            host.update(1.0, 2);
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(ScriptErrors, ReadInTheGuidesForm) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string(c.setup) + " / " + c.call);
        Figure figure;
        Host host;
        host.ok(figure.script(COMMON));
        host.ok(figure.script(c.setup));
        const std::string seen =
            *c.call ? host.run(figure.script(LINE_12 + c.call)) : sceneError(host);
        EXPECT_EQ(figure.shown(seen), c.message);
    }
}

TEST(ScriptErrors, TheGuidesTableShowsThemWordForWord) {
    const std::string guide = docstest::readDoc("scripting.md");
    const size_t table = guide.find("## Errors while a scene runs");
    ASSERT_NE(table, std::string::npos);
    const std::string section = guide.substr(table, guide.find("\n## ", table + 1) - table);
    std::string rows;  // the lines of the table
    for (const std::string& line : docstest::linesOf(section))
        if (line.compare(0, 2, "| ") == 0) rows += line + "\n";
    for (const Case& c : CASES) {
        if (!c.inGuide) continue;
        EXPECT_NE(rows.find("`" + std::string(c.message) + "`"), std::string::npos) << c.message;
    }
    // No message spelt as a C++ function is left.
    EXPECT_EQ(section.find("::"), std::string::npos);
}

}  // namespace

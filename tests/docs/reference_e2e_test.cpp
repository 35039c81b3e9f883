// The module files of docs/ against the functions the running game hands to
// scene.lua: every registered function documented, every documented one
// registered, each exactly once.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "docs.hpp"
#include "support/process.hpp"
#include "support/tempdir.hpp"

namespace {

using docstest::documentedFunctions;
using docstest::linesOf;
using docstest::MODULES;
using docstest::readDoc;

// A scene.lua that prints "<module> <name>" for every function of the
// tables its main chunk receives, named in the order of MODULES, and
// "count <n>" for their number; it registers no scene.
std::string listFunctions() {
    std::string names;
    for (const std::string& module : MODULES) names += "'" + module + "', ";
    return "local modules = {" + names + "}\n"
           "print('count ' .. select('#', ...))\n"
           "for i, t in ipairs({...}) do\n"
           "  for name, f in pairs(t) do\n"
           "    if type(f) == 'function' then print(modules[i] .. ' ' .. name) end\n"
           "  end\n"
           "end\n"
           "io.stdout:flush()\n"
           "function game_main() end\n";
}

// The names the game registers, by module.
std::map<std::string, std::set<std::string>> registeredFunctions(std::string& log) {
    testsupport::TempDir dir;
    const std::string exe = testsupport::installGame(dir.path(), listFunctions());
    const testsupport::ProcessResult r = testsupport::runProgram({exe}, dir.path(), 120000);
    EXPECT_EQ(r.status, 0) << testsupport::readFile(dir.file("stderr.txt"));
    log = testsupport::readFile(dir.file("stdout.txt"));
    std::map<std::string, std::set<std::string>> names;
    for (const std::string& line : linesOf(log)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos || line.compare(0, 6, "count ") == 0) continue;
        names[line.substr(0, space)].insert(line.substr(space + 1));
    }
    return names;
}

TEST(Reference, EveryRegisteredFunctionIsDocumentedOnceAndNothingElse) {
    std::string log;
    const auto registered = registeredFunctions(log);
    ASSERT_NE(log.find("count " + std::to_string(MODULES.size()) + "\n"), std::string::npos) << log;
    for (const std::string& module : MODULES) {
        SCOPED_TRACE(module);
        const std::string file = "docs/" + module + ".md";
        const std::string text = readDoc(module + ".md");
        if (text.empty()) {
            ADD_FAILURE() << file << " is missing";
            continue;
        }
        EXPECT_EQ(linesOf(text).front(), "# " + module) << file << " must begin with its module's name";

        const auto found = registered.find(module);
        if (found == registered.end()) {
            ADD_FAILURE() << "the game registers no function of " << module;
            continue;
        }
        const std::set<std::string>& functions = found->second;
        std::set<std::string> documented;
        for (const std::string& name : documentedFunctions(text)) {
            if (!documented.insert(name).second) ADD_FAILURE() << file << " documents " << name << " twice";
            if (!functions.count(name))
                ADD_FAILURE() << file << " documents " << name << ", which " << module << " does not have";
        }
        for (const std::string& name : functions)
            if (!documented.count(name)) ADD_FAILURE() << module << "." << name << " is missing from " << file;
    }
}

}  // namespace

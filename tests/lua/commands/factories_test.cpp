// Factories, pools, factory lists and the node groups they make.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lua/commands/effect.hpp"
#include "lua/commands/lists.hpp"
#include "lua/host/host.hpp"

namespace {

using luahost::Host;
using Event = Animator::Event;

// Makes placeable nodes tagged with its id and the count so far; or nothing.
struct Making : AnimatorFactory {
    // Tests the factories made from Lua: one that wraps a single node, pools that reuse nodes, Lua
    // factories and pools, and factory lists whose groups are NodeAnimatorList nodes, including
    // the checks against lists that contain themselves and how a group puts its items into the
    // tree. Making is the C++ factory set as the globals A and B. Each node it makes carries a tag
    // of its id and a running count, so "A1B1A2" shows which factory made what and in what order,
    // and setting empty makes it return null.
    struct Made : libcommands::EffectAngle {
        std::string tag;
    };
    explicit Making(std::string i) : id(std::move(i)) {}
    std::shared_ptr<NodeAnimator> create() override {
        // Returning null lets a list's failure on a missing node be tested.
        if (empty) return nullptr;
        auto n = std::make_shared<Made>();
        // The count is incremented before use, so the first node is tagged 1.
        n->tag = id + std::to_string(++made);
        return n;
    }
    std::string id;
    int made = 0;
    bool empty = false;
};

// Only valid for nodes made by a Making; the cast is not checked.
std::string tagOf(const std::shared_ptr<NodeAnimator>& n) { return static_cast<Making::Made&>(*n).tag; }

struct Factories : ::testing::Test {
    Factories() {
        for (const char* name : {"A", "B"}) {
            making[name] = std::make_shared<Making>(name);
            host.set(name, std::shared_ptr<AnimatorFactory>(making[name]));
        }
    }
    Host host;
    std::map<std::string, std::shared_ptr<Making>> making;
};

TEST_F(Factories, SingleFactoryDetachesItsNodeEachTime) {
    host.ok("n = machine.createMachine()\n"
            "commands.addChild(n, machine.createMachine())\n"
            "action.addEnemy(scene, n)\n"
            "f = commands.animatorToFactory(n)\n");
    host.enter();
    auto n = host.node("n");
    auto f = host.factory("f");
    // The wrapping factory returns n itself, takes it out of the scene, drops its child and leaves
    // it not entered.
    EXPECT_EQ(f->create(), n);
    EXPECT_EQ(n->parent, nullptr);
    EXPECT_TRUE(n->hasNoChildren());
    EXPECT_FALSE(n->entered);
    host.scene->addChild(n, 0.0);
    // After n is added again, each call still returns the same node and takes it out again.
    EXPECT_EQ(f->create(), n);
    EXPECT_EQ(f->create(), n);
}

TEST_F(Factories, PoolsReuseNodesThatLeftTheTree) {
    host.ok("p = commands.createPool(A)");
    auto p = host.factory("p");
    auto first = p->create();
    host.scene->addChild(first, 0.0);
    // first is still in the tree, so the pool makes a new node.
    auto second = p->create();
    EXPECT_NE(first, second);
    NodeAnimator::terminate(first);
    // Once first has left the tree the pool hands it back, so A made only two nodes.
    EXPECT_EQ(p->create(), first);
    EXPECT_EQ(making["A"]->made, 2);

    // A Lua pool asks its function only when every node it made is in use.
    for (bool kept : {true, false}) {
        host.ok("calls = 0\n"
                "lp = commands.createLuaPool(function() calls = calls + 1 return machine.createMachine() end)\n");
        auto lp = host.factory("lp");
        for (int i = 0; i < 3; ++i) {
            auto made = lp->create();
            host.scene->addChild(made, 0.0);
            if (!kept) NodeAnimator::terminate(made);
        }
        // Kept: all three nodes stay in the tree, giving three calls. Not kept: each node is
        // terminated before the next create and reused, giving one call.
        EXPECT_EQ(host.number("calls"), kept ? 3.0 : 1.0);
    }
}

TEST_F(Factories, LuaFactoryFailures) {
    host.ok("bad = commands.createLuaFactory(function() error('no clay left') end)\n"
            "odd = commands.createLuaFactory(function() return 7 end)\n");
    const struct {
        const char* factory;
        const char* message;
    } cases[] = {{"bad", "no clay left"}, {"odd", "the factory function must return a node, got number"}};
    for (const auto& c : cases) {
        auto f = host.factory(c.factory);
        const std::string e = luahost::thrownBy([&] { f->create(); });
        EXPECT_NE(e.find(c.message), std::string::npos) << c.factory << ": " << e;
        // After a failure the Lua stack is left empty.
        EXPECT_EQ(lua_gettop(host.L()), 0) << "the stack is as it was";
    }
    // Arguments of the wrong type are refused.
    for (const char* call : {"commands.createLuaFactory(1)", "commands.createLuaPool()", "commands.createPool(1)"})
        host.fails(call, "bad argument");
}

TEST_F(Factories, ListsMakeGroupsInFactoryOrder) {
    host.ok("l = commands.createAnimatorFactoryList()\n"
            "assert(commands.addFactory(l, A) == l)\n"
            "commands.addFactory(commands.addFactory(l, B), A)\n"
            "empty = commands.createAnimatorFactoryList()\n");
    auto group = host.factory("l")->create();
    auto* list = dynamic_cast<libcommands::NodeAnimatorList*>(group.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getItems().size(), 3u);
    // A's count carries on across the list, so its second node is A2.
    EXPECT_EQ(tagOf(list->getItems()[0]) + tagOf(list->getItems()[1]) + tagOf(list->getItems()[2]), "A1B1A2");
    const auto made = host.factory("empty")->create();
    auto* none = dynamic_cast<libcommands::NodeAnimatorList*>(made.get());
    ASSERT_NE(none, nullptr);
    // An empty list still makes a group, just one with no items.
    EXPECT_TRUE(none->getItems().empty());

    making["B"]->empty = true;
    // If one factory yields nothing, the whole list throws rather than making a shorter group.
    EXPECT_THROW(host.factory("l")->create(), std::out_of_range) << "a factory that makes nothing";
}

TEST_F(Factories, ListArgumentsAndCycles) {
    host.ok("l1 = commands.createAnimatorFactoryList()\n"
            "l2 = commands.createAnimatorFactoryList()\n"
            "commands.addFactory(l1, l2)\n"
            "pool = commands.createPool(l1)\n");
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"commands.addFactory(A, B)", "bad argument #1 to 'addFactory' (factory list expected)"},
        {"commands.addFactory(l1, 1)", "bad argument #2"},
        {"commands.addFactory(l1, l1)", "can't make its nodes through itself"},
        {"commands.addFactory(l2, l1)", "can't make its nodes through itself"},
        {"commands.addFactory(l2, pool)", "can't make its nodes through itself"},
    };
    // l1 holds l2 and pool wraps l1, so adding l1 to itself or to l2, or adding pool to l2, would
    // make a list build through itself.
    for (const auto& c : cases) {
        host.fails(c.call, c.message);
    }
    // After the refusals, adding a plain factory to either list still works.
    host.ok("commands.addFactory(l2, A)\ncommands.addFactory(l1, A)");
}

TEST_F(Factories, AGroupReleasesItsNodesBesideItAndLeavesAfterThem) {
    host.ok("l = commands.createAnimatorFactoryList()\n"
            "commands.addFactory(l, A)\n"
            "commands.addFactory(l, B)\n");
    host.enter();
    auto group = host.factory("l")->create();
    auto* list = static_cast<libcommands::NodeAnimatorList*>(group.get());
    group->setPosition(Vector3d(1, 2, 3));
    group->setAngle(Angle(0.5));
    const size_t before = host.scene->countChildren();
    host.scene->addChild(group, 0.0);
    // Adding the group puts its items right after it, three children in all, each entered and
    // given the group's position and angle.
    ASSERT_EQ(host.scene->countChildren(), before + 3);
    EXPECT_EQ(host.scene->children[before], group);
    EXPECT_EQ(host.scene->children[before + 1], list->getItems()[0]);
    EXPECT_EQ(host.scene->children[before + 2], list->getItems()[1]);
    for (const auto& item : list->getItems()) {
        EXPECT_TRUE(item->entered);
        EXPECT_EQ(item->getPosition().z, 3.0);
        EXPECT_DOUBLE_EQ(item->getAngle()(), 0.5);
    }
    group->setPosition(Vector3d(7, 0, 0));
    // Moving the group moves its items too.
    EXPECT_EQ(list->getItems()[1]->getPosition().x, 7.0);
    EXPECT_EQ(group->getPosition().x, 7.0);

    host.update();
    EXPECT_TRUE(group->parent);
    NodeAnimator::terminate(list->getItems()[0]);
    host.update();
    // The group stays while any of its items is still in the tree.
    EXPECT_TRUE(group->parent) << "one item is still in the tree";
    NodeAnimator::terminate(list->getItems()[1]);
    host.update();
    // It leaves at the first update after its last item has been terminated.
    EXPECT_FALSE(group->parent);

    // Empty: gone at the first update. Without a parent: attaches nothing.
    auto empty = std::make_shared<libcommands::NodeAnimatorList>(std::vector<std::shared_ptr<NodeAnimator>>{}, nullptr);
    host.scene->addChild(empty, 0.0);
    host.update();
    EXPECT_FALSE(empty->parent);
    auto loose = host.factory("l")->create();
    // Entering a group that has no parent still gives CONTINUE, but it places none of its items.
    EXPECT_EQ(loose->execute(Event(Event::ENTER)), Animator::CONTINUE);
    for (const auto& item : static_cast<libcommands::NodeAnimatorList&>(*loose).getItems())
        EXPECT_EQ(item->parent, nullptr);
}

// A group taken out of the tree and added again releases only the items
// that left; the ones still in the tree are placed where they stand.
TEST_F(Factories, AGroupEnteredAgainReleasesOnlyTheItemsThatLeft) {
    host.ok("l = commands.createAnimatorFactoryList()\n"
            "commands.addFactory(l, A)\n"
            "commands.addFactory(l, B)\n");
    host.enter();
    auto group = host.factory("l")->create();
    const auto& items = static_cast<libcommands::NodeAnimatorList&>(*group).getItems();
    host.scene->addChild(group, 0.0);
    NodeAnimator::terminate(items[0]);
    // Item 0 and the group leave the tree; item 1 stays in it.
    NodeAnimator::terminate(group);
    const size_t before = host.scene->countChildren();

    group->setPosition(Vector3d(4, 0, 0));
    // Adding the group again brings back only item 0, right after the group, and places both items
    // at x = 4, moving item 1 where it stands.
    ASSERT_NO_THROW(host.scene->addChild(group, 0.0));
    EXPECT_EQ(host.scene->countChildren(), before + 2) << "the group and its item that left";
    EXPECT_EQ(host.scene->children[before + 1], items[0]);
    for (const auto& item : items) {
        EXPECT_EQ(item->parent, host.scene.get()) << tagOf(item);
        EXPECT_EQ(item->getPosition().x, 4.0) << tagOf(item);
    }
}

}  // namespace

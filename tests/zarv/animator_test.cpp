/*
 * Exercises the node tree behind Animator. Each parameterised EventOrder case builds R[A[A1, A2],
 * B, C] from recorder nodes and runs an action on R. It then compares the joined event log and R's
 * remaining children with the case's expected strings. The plain tests check the linking rules:
 * one parent per node, no cycles, at most MAX_LEVELS levels, and detaching on terminate or when a
 * parent is released. The last group checks that a bare NodeAnimator's defaults either throw with
 * a message naming what the node lacks or return neutral values.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "recorder.hpp"
#include "zarv/animator.hpp"

using Event = Animator::Event;

namespace {

// R[A[A1, A2], B, C]; the test holds only R.
std::shared_ptr<Recorder> standardTree(RecorderTree& t) {
    // Children are added with time 0.0 before anything is entered, so building the tree logs
    // nothing. The cases expect the first ENTER only once R itself is entered.
    auto r = t.make("R");
    auto a = t.make("A");
    r->addChild(a, 0.0);
    a->addChild(t.make("A1"), 0.0);
    a->addChild(t.make("A2"), 0.0);
    r->addChild(t.make("B"), 0.0);
    r->addChild(t.make("C"), 0.0);
    return r;
}

// Enters the whole tree, then clears the log, so each expected string holds only the events the
// case's own action causes.
void enter(const std::shared_ptr<Recorder>& r, RecorderTree& t) {
    r->executeEnterR(Event(Event::ENTER));
    t.log.clear();
}

// Handler that reports DONE. The cases expect a node returning DONE from UPDATE to have its
// children updated first, then to leave bottom-up and be unlinked.
Animator::ExecuteResult done(Recorder&, const Event&) { return Animator::DONE; }

// name labels the generated test. log is the expected space-joined event record, and rootChildren
// is the expected list of R's child names in order after the action.
struct OrderCase {
    const char* name;
    // Sets handlers, then runs the action on the root of the standard tree.
    std::function<void(RecorderTree&, const std::shared_ptr<Recorder>&)> run;
    const char* log;
    const char* rootChildren;
};

// gtest finds this overload by argument lookup and prints a failing parameter by its name.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class EventOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(EventOrder, DeliversInOrder) {
    const OrderCase& c = GetParam();
    RecorderTree t;
    auto r = standardTree(t);
    // t is declared before r, so the tree under r is released before the recorder tree that some
    // handlers capture by reference.
    c.run(t, r);
    EXPECT_EQ(t.joined(), c.log);
    EXPECT_EQ(t.childrenOf("R"), c.rootChildren);
}

// Shared UPDATE event with no time delta set; the depth test builds its own to give td 1.0.
const Event update(Event::UPDATE);

INSTANTIATE_TEST_SUITE_P(
    Tree, EventOrder,
    ::testing::Values(
        OrderCase{"EnterOnceParentFirst",
                  [](RecorderTree&, const std::shared_ptr<Recorder>& r) {
                      // Entering a second time logs nothing new: each node gets one ENTER, parents
                      // before children, siblings in child order.
                      r->executeEnterR(Event(Event::ENTER));
                      r->executeEnterR(Event(Event::ENTER));
                  },
                  "R:ENTER A:ENTER A1:ENTER A2:ENTER B:ENTER C:ENTER", "A B C"},
        OrderCase{"ChildOfEnteredNodeEntersAtOnceWithTd",
                  [](RecorderTree& t, const std::shared_ptr<Recorder>& r) {
                      // B is already entered, so adding D under it enters D and D1 at once. The
                      // 2.5 given to addChild reaches each ENTER, and the log shows it as (2.5).
                      enter(r, t);
                      auto d = t.make("D");
                      d->addChild(t.make("D1"), 0.0);
                      t["B"].addChild(d, 2.5);
                  },
                  "D:ENTER(2.5) D1:ENTER(2.5)", "A B C"},
        OrderCase{"ChildAddedDuringOwnEnterIsEntered",
                  [](RecorderTree& t, const std::shared_ptr<Recorder>& r) {
                      auto d = t.make("D");
                      // B's ENTER handler adds D to B while B is being entered. The expected log
                      // has D entered once, right after B and before C, while R's children stay A
                      // B C.
                      t["B"].handlers[Event::ENTER] = [d](Recorder& self, const Event&) {
                          self.addChild(d, 0.0);
                          return Animator::CONTINUE;
                      };
                      r->executeEnterR(Event(Event::ENTER));
                  },
                  "R:ENTER A:ENTER A1:ENTER A2:ENTER B:ENTER D:ENTER C:ENTER", "A B C"},
        OrderCase{"LeaveBottomUp",
                  [](RecorderTree& t, const std::shared_ptr<Recorder>& r) {
                      enter(r, t);
                      // Terminating A sends LEAVE to A1 and A2 before A, then unlinks A from R.
                      NodeAnimator::terminate(r->children.front());
                  },
                  "A1:LEAVE A2:LEAVE A:LEAVE", "B C"},
        OrderCase{"DoneChildUnlinkedSiblingStillUpdated",
                  [](RecorderTree& t, const std::shared_ptr<Recorder>& r) {
                      enter(r, t);
                      // A returns DONE on UPDATE. Its children are still updated, then the A
                      // subtree leaves bottom-up, and the walk goes on to B and C.
                      t["A"].handlers[Event::UPDATE] = done;
                      r->executeR(update);
                  },
                  "R:UPDATE A:UPDATE A1:UPDATE A2:UPDATE A1:LEAVE A2:LEAVE A:LEAVE B:UPDATE "
                  "C:UPDATE",
                  "B C"},
        OrderCase{"HandlerTerminatesItself",
                  [](RecorderTree& t, const std::shared_ptr<Recorder>& r) {
                      enter(r, t);
                      // A terminates itself inside its UPDATE handler. A1 and A2 get no UPDATE,
                      // only LEAVE, and the walk continues to B.
                      t["A"].handlers[Event::UPDATE] = [](Recorder& self, const Event&) {
                          NodeAnimator::terminate(self.getSharedPtr());
                          return Animator::CONTINUE;
                      };
                      r->executeR(update);
                  },
                  "R:UPDATE A:UPDATE A1:LEAVE A2:LEAVE A:LEAVE B:UPDATE C:UPDATE", "B C"},
        OrderCase{"HandlerTerminatesNextSibling",
                  [](RecorderTree& t, const std::shared_ptr<Recorder>& r) {
                      enter(r, t);
                      // A terminates B before B is visited. B leaves at once, ahead of A's
                      // children being updated, and the walk then skips from A's subtree to C.
                      t["A"].handlers[Event::UPDATE] = [&t](Recorder&, const Event&) {
                          NodeAnimator::terminate(t["B"].getSharedPtr());
                          return Animator::CONTINUE;
                      };
                      r->executeR(update);
                  },
                  "R:UPDATE A:UPDATE B:LEAVE A1:UPDATE A2:UPDATE C:UPDATE", "A C"},
        OrderCase{"HandlerTerminatesVisitedSibling",
                  [](RecorderTree& t, const std::shared_ptr<Recorder>& r) {
                      enter(r, t);
                      // B terminates A after A's subtree has been walked. A's subtree leaves at
                      // that point, and C is still reached afterwards.
                      t["B"].handlers[Event::UPDATE] = [&t](Recorder&, const Event&) {
                          NodeAnimator::terminate(t["A"].getSharedPtr());
                          return Animator::CONTINUE;
                      };
                      r->executeR(update);
                  },
                  "R:UPDATE A:UPDATE A1:UPDATE A2:UPDATE B:UPDATE A1:LEAVE A2:LEAVE A:LEAVE "
                  "C:UPDATE",
                  "B C"},
        OrderCase{"HandlerClearsParentsChildren",
                  [](RecorderTree& t, const std::shared_ptr<Recorder>& r) {
                      enter(r, t);
                      // A1 empties R one child at a time while R's walk is inside A. The expected
                      // log shows A2 never updated and the walk ending with R childless.
                      t["A1"].handlers[Event::UPDATE] = [&t](Recorder&, const Event&) {
                          NodeAnimator& root = t["R"];
                          while (!root.hasNoChildren()) root.terminateFirstChild();
                          return Animator::CONTINUE;
                      };
                      r->executeR(update);
                  },
                  "R:UPDATE A:UPDATE A1:UPDATE A1:LEAVE A2:LEAVE A:LEAVE B:LEAVE C:LEAVE", ""},
        OrderCase{"DoneAfterHandlerRemovedItself",
                  [](RecorderTree& t, const std::shared_ptr<Recorder>& r) {
                      enter(r, t);
                      // B terminates itself and also returns DONE. The expected log has a single
                      // B:LEAVE, so DONE on an already unlinked node adds no second one.
                      t["B"].handlers[Event::UPDATE] = [](Recorder& self, const Event&) {
                          NodeAnimator::terminate(self.getSharedPtr());
                          return Animator::DONE;
                      };
                      r->executeR(update);
                  },
                  "R:UPDATE A:UPDATE A1:UPDATE A2:UPDATE B:UPDATE B:LEAVE C:UPDATE", "A C"},
        OrderCase{"ChildAppendedDuringWalkIsReached",
                  [](RecorderTree& t, const std::shared_ptr<Recorder>& r) {
                      enter(r, t);
                      auto d = t.make("D");
                      // B appends D to R during R's walk. D enters at once because R is entered,
                      // and D is updated after C because it now sits at the end of R's children.
                      t["B"].handlers[Event::UPDATE] = [&t, d](Recorder&, const Event&) {
                          t["R"].addChild(d, 0.0);
                          return Animator::CONTINUE;
                      };
                      r->executeR(update);
                  },
                  "R:UPDATE A:UPDATE A1:UPDATE A2:UPDATE B:UPDATE D:ENTER C:UPDATE D:UPDATE",
                  "A B C D"},
        OrderCase{"SiblingTerminatedDuringLeave",
                  [](RecorderTree& t, const std::shared_ptr<Recorder>& r) {
                      enter(r, t);
                      // A1's LEAVE terminates its sibling A2 while A is leaving; A2 still gets
                      // exactly one LEAVE.
                      t["A1"].handlers[Event::LEAVE] = [&t](Recorder&, const Event&) {
                          NodeAnimator::terminate(t["A2"].getSharedPtr());
                          return Animator::CONTINUE;
                      };
                      NodeAnimator::terminate(r->children.front());
                  },
                  "A1:LEAVE A2:LEAVE A:LEAVE", "B C"},
        OrderCase{"LeaveHandlerRemovesItsOwnNode",
                  [](RecorderTree& t, const std::shared_ptr<Recorder>& r) {
                      enter(r, t);
                      // A's LEAVE handler terminates A again whenever it still has a parent.
                      // Either way, the expected log holds one A:LEAVE and R ends with B C.
                      t["A"].handlers[Event::LEAVE] = [](Recorder& self, const Event&) {
                          if (self.parent) NodeAnimator::terminate(self.getSharedPtr());
                          return Animator::CONTINUE;
                      };
                      NodeAnimator::terminate(r->children.front());
                  },
                  "A1:LEAVE A2:LEAVE A:LEAVE", "B C"},
        OrderCase{"NeverEnteredNodeGetsNoLeave",
                  [](RecorderTree& t, const std::shared_ptr<Recorder>& r) {
                      // R is never entered in this case, so adding X under it enters nothing. Y's
                      // own ENTER is cleared from the log, and only Y, the one entered node, gets
                      // LEAVE.
                      auto x = t.make("X");
                      auto y = t.make("Y");
                      y->executeEnterR(Event(Event::ENTER));
                      x->addChild(y, 0.0);
                      r->addChild(x, 0.0);
                      t.log.clear();
                      NodeAnimator::terminate(r->children.back());
                  },
                  "Y:LEAVE", "A B C"}),
    [](const ::testing::TestParamInfo<OrderCase>& i) { return std::string(i.param.name); });

// Nothing is entered, yet A's UPDATE returning DONE still unlinks it. t.alive is then expected to
// report A and its child A1 gone, while B stays.
TEST(NodeAnimator, DoneNodeIsDestroyedOnceUnlinked) {
    RecorderTree t;
    auto r = standardTree(t);
    t["A"].handlers[Event::UPDATE] = done;
    r->executeR(update);
    EXPECT_FALSE(t.alive("A"));
    EXPECT_FALSE(t.alive("A1"));
    EXPECT_TRUE(t.alive("B"));
}

TEST(NodeAnimator, RemovedSubtreeIsDetached) {
    RecorderTree t;
    auto r = standardTree(t);
    enter(r, t);
    auto a = r->children.front();
    // terminate is expected to clear the parent, the children and the entered flag of the removed
    // node.
    NodeAnimator::terminate(a);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_TRUE(a->hasNoChildren());
    EXPECT_FALSE(a->entered);
    // A removed node can be added again and enters again.
    r->addChild(a, 0.0);
    // Adding A back under the entered R logs A:ENTER after the earlier LEAVEs. A1 and A2 were
    // dropped from A, so they do not enter.
    EXPECT_EQ(t.joined(), "A1:LEAVE A2:LEAVE A:LEAVE A:ENTER");
}

// A failed addChild throws out_of_range before changing anything: A1 stays under A, B gains no
// child and nothing is logged.
TEST(NodeAnimator, AddChildOfNodeWithParentThrowsAndChangesNothing) {
    RecorderTree t;
    auto r = standardTree(t);
    enter(r, t);
    auto a1 = t["A"].children.front();
    try {
        t["B"].addChild(a1, 0.0);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "the node has a parent already");
    }
    EXPECT_EQ(a1->parent, &t["A"]);
    EXPECT_EQ(t.childrenOf("A"), "A1 A2");
    EXPECT_EQ(t.childrenOf("B"), "");
    EXPECT_EQ(t.joined(), "");
}

TEST(NodeAnimator, CyclesAreRefused) {
    RecorderTree t;
    auto r = standardTree(t);
    // Below itself.
    EXPECT_THROW(r->addChild(r, 0.0), std::out_of_range);
    // Below one of its descendants: the root under its grandchild.
    EXPECT_THROW(t["A1"].addChild(r, 0.0), std::out_of_range);
    EXPECT_EQ(r->parent, nullptr);
    EXPECT_TRUE(t["A1"].hasNoChildren());
    // A detached subtree may still go anywhere else.
    auto x = t.make("X");
    EXPECT_NO_THROW(t["A1"].addChild(x, 0.0));
    // A null child is refused with the same exception type.
    EXPECT_THROW(t["A1"].addChild(std::shared_ptr<NodeAnimator>(), 0.0), std::out_of_range);
}

// A chain of plain nodes, each the only child of the one before.
struct Chain {
    // bottom starts as top and moves down one node per step, so Chain(levels) holds exactly levels
    // nodes and Chain(1) is a single node.
    explicit Chain(size_t levels) : top(std::make_shared<NodeAnimator>()), bottom(top) {
        for (size_t i = 1; i < levels; ++i) {
            auto n = std::make_shared<NodeAnimator>();
            bottom->addChild(n, 0.0);
            bottom = n;
        }
    }
    std::shared_ptr<NodeAnimator> top;
    std::shared_ptr<NodeAnimator> bottom;
};

TEST(NodeAnimator, TreesDeeperThanTheLevelLimitAreRefused) {
    const std::string message = "the tree would be more than 4096 levels deep";
    // A chain of MAX_LEVELS nodes is full: one more node below its bottom is refused with the
    // message, and nothing is linked.
    Chain full(NodeAnimator::MAX_LEVELS);
    auto extra = std::make_shared<NodeAnimator>();
    try {
        full.bottom->addChild(extra, 0.0);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(e.what(), message);
    }
    EXPECT_EQ(extra->parent, nullptr);
    EXPECT_TRUE(full.bottom->hasNoChildren());

    // A detached subtree counts with all its levels: two levels fit below
    // the third-last level of a full chain, not below the second-last.
    Chain pair(2);
    // After the bottom is removed, secondLast is the chain's last node at level MAX_LEVELS - 1. A
    // two-level pair below it would reach MAX_LEVELS + 1, so it is refused. Below secondLast's
    // parent, the pair ends exactly at MAX_LEVELS, so it fits.
    NodeAnimator* secondLast = full.bottom->parent;
    NodeAnimator::terminate(full.bottom);
    EXPECT_THROW(secondLast->addChild(pair.top, 0.0), std::out_of_range);
    EXPECT_EQ(pair.top->parent, nullptr);
    EXPECT_NO_THROW(secondLast->parent->addChild(pair.top, 0.0));
}

// Entering, updating with td 1.0 and removing children all reach the bottom of a chain of
// MAX_LEVELS nodes; apart from the entered checks, the test only requires that these calls finish.
TEST(NodeAnimator, ATreeOfTheMostLevelsEntersUpdatesLeavesAndIsReleased) {
    Chain chain(NodeAnimator::MAX_LEVELS);
    chain.top->executeEnterR(Event(Event::ENTER));
    EXPECT_TRUE(chain.bottom->entered);
    Event update(Event::UPDATE);
    update.update.td = 1.0;
    chain.top->executeR(update);
    chain.top->removeChildren();
    EXPECT_FALSE(chain.bottom->entered);
    // Released while still linked, as when a script's last reference goes.
    Chain linked(NodeAnimator::MAX_LEVELS);
    // Resetting top drops the only outside reference to the chain's top while every link is in
    // place; the test requires only that this finishes.
    linked.top.reset();
}

TEST(NodeAnimator, ChildrenOutlivingTheirParentAreDetached) {
    RecorderTree t;
    auto r = standardTree(t);
    std::shared_ptr<NodeAnimator> a1 = t["A"].children.front();
    std::shared_ptr<NodeAnimator> b = r->children[1];
    r.reset();  // R and A go; A1 and B stay
    // The test keeps A1 and B itself, so both survive when R and A go. A1 loses its parent,
    // becomes its own root, and can then be linked under B.
    EXPECT_EQ(a1->parent, nullptr);
    EXPECT_EQ(&a1->root(), a1.get());
    EXPECT_NO_THROW(b->addChild(a1, 0.0));
    EXPECT_EQ(&a1->root(), b.get());
}

TEST(NodeAnimator, SharedPtrRootAndTerminateFirstChild) {
    RecorderTree t;
    auto r = standardTree(t);
    // getSharedPtr returns the owning pointer of a linked node such as A2, and root() walks up to
    // R.
    EXPECT_EQ(t["A2"].getSharedPtr().get(), &t["A2"]);
    EXPECT_EQ(&t["A2"].root(), r.get());
    try {
        // R has no parent, so getSharedPtr is expected to throw out_of_range for it.
        r->getSharedPtr();
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "the node has no parent");
    }
    // terminateFirstChild removes A, and the two terminate calls then take C and B from the back,
    // leaving a count of zero.
    r->terminateFirstChild();
    EXPECT_EQ(t.childrenOf("R"), "B C");
    NodeAnimator::terminate(r->children.back());
    NodeAnimator::terminate(r->children.back());
    EXPECT_TRUE(r->hasNoChildren());
    EXPECT_EQ(r->countChildren(), 0u);
}

// ---- defaults -------------------------------------------------------------

struct Plain : NodeAnimator {};
struct PlainCommand : Command {};

// Runs f and returns the message of an E it throws, or a fixed text when nothing is thrown, so
// each row compares as plain strings. An exception of another type escapes and fails the test.
template <class E>
std::string thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// Plain has no scene, input, armature, mesh, transform or status, so each call is expected to fail
// with a message saying what is missing. Some accessors are reached through the const Animator
// reference c.
TEST(Animator, FailingDefaultsSayWhatTheNodeLacks) {
    Plain n;
    const Animator& c = n;
    std::shared_ptr<AnimatorFactory> f;
    const std::string noScene = "the node is in no action scene";
    struct Row {
        std::string got, want;
    } rows[] = {
        {thrown<std::out_of_range>([&] { n.getPool("x"); }), noScene},
        {thrown<std::out_of_range>([&] { n.setPool("x", f); }), noScene},
        {thrown<MissingPart>([&] { n.players(); }), noScene},
        {thrown<MissingPart>([&] { n.enemies(); }), noScene},
        {thrown<MissingPart>([&] { n.talkables(); }), noScene},
        {thrown<MissingPart>([&] { c.widgets(); }), noScene},
        {thrown<MissingPart>([&] { n.getWorld(); }), noScene},
        {thrown<MissingPart>([&] { c.getInput(); }), "the node has no input"},
        {thrown<MissingPart>([&] { c.getArmature(); }), "the node has no armature"},
        {thrown<MissingPart>([&] { c.getMesh(); }), "the node has no mesh"},
        {thrown<MissingPart>([&] { c.getTransform(); }), "the node has no transform"},
        {thrown<MissingPart>([&] { c.getBoneMatrices(); }), "the node has no bone matrices"},
        {thrown<MissingPart>([&] { c.getLife(); }), "the node has no character status"},
        {thrown<MissingPart>([&] { n.setLife(1); }), "the node has no character status"},
    };
    for (auto& r : rows) EXPECT_EQ(r.got, r.want);
}

// A bare node returns null, zero or unit values from its queries, and execute and executeCommand
// return IGNORED. Setters such as setAngle and setPosition leave what the getters report
// unchanged.
TEST(Animator, NeutralDefaults) {
    Plain n;
    PlainCommand cmd;
    EXPECT_EQ(n.getSpecialEffect(Animator::EFFECT_KO), nullptr);
    EXPECT_EQ(n.getPause(), 0.0);
    EXPECT_EQ(n.getGroup(), Animator::GROUP_TERRAIN);
    EXPECT_EQ(n.getMask(), 0);
    // The default hasAttacked reports true, which is what makes a BASE attacker in the attack
    // tests hit nobody.
    EXPECT_TRUE(n.hasAttacked(&cmd));
    EXPECT_EQ(n.getAttackResult(), nullptr);
    EXPECT_EQ(n.getCharacterStatus(), nullptr);
    EXPECT_EQ(n.execute(Event(Event::UPDATE)), Animator::IGNORED);
    EXPECT_EQ(n.getWidth(), 1.0);
    EXPECT_EQ(n.getHeight(), 1.0);
    EXPECT_EQ(n.getAnimationTimeOf(3), 30.0);
    EXPECT_EQ(n.getAnimationIndexOf("run"), 0);
    EXPECT_EQ(n.countAnimations(), 1);
    EXPECT_EQ(&n.setAngle(Angle(1.0)), &n);
    EXPECT_EQ(n.getAngle()(), 0.0);
    Quaternion q = n.getRotation();
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);
    n.setPosition(Vector3d(1, 2, 3));
    EXPECT_EQ(n.getPosition().x, 0.0);
    // With no transform, toWorldSpace returns its input unchanged.
    Vector3d w = n.toWorldSpace(Vector3d(1, 2, 3));
    EXPECT_EQ(w.y, 2.0);
    EXPECT_EQ(n.getName(), nullptr);
    EXPECT_EQ(n.getID(), -1);
    EXPECT_EQ(n.getSafeTimePointer(), nullptr);
    EXPECT_EQ(n.getSafeTime(), 0.0);
    n.setSafeTime(3.0);  // nothing to write to
    EXPECT_FALSE(n.isRoot());
    EXPECT_EQ(n.find(Animator::TIMER), nullptr);
    EXPECT_EQ(cmd.find(Animator::TIMER), nullptr);
    EXPECT_EQ(cmd.executeCommand(n, Event(Event::UPDATE)), Animator::IGNORED);
    EXPECT_EQ(n.getLaps(), 0);
    // Only RootNode reports isRoot here; a Plain node returns false.
    RootNode root;
    EXPECT_TRUE(root.isRoot());
}

// Nodes without a timer of their own share one default Timer. getMutableTimer hands out a scratch
// timer that starts from zero on each call, so writes through it, even with apply, are not seen by
// getTimer.
TEST(Animator, WritesWithoutOwnTimerNeverChangeTheSharedDefault) {
    Plain a, b;
    EXPECT_EQ(&a.getTimer(), &b.getTimer());
    a.getMutableTimer().set(4, 12.0).apply();
    a.getMutableTimer().current.time = 99.0;
    for (const Timer* t : {&a.getTimer(), &b.getTimer()}) {
        EXPECT_EQ(t->current.time, 0.0);
        EXPECT_EQ(t->current.index, 0);
        EXPECT_EQ(t->next.event, Timer::NONE);
    }
    // Each request starts from zero again.
    EXPECT_EQ(a.getMutableTimer().current.time, 0.0);
}

// When getTimer returns a node's own member, getMutableTimer yields that member. set fills next
// with the index and marks CHANGE, and apply moves it into current (time 5.0) and resets next to
// NONE.
TEST(Animator, ObjectWithItsOwnTimerIsWritable) {
    struct Timed : NodeAnimator {
        Timer timer;
        const Timer& getTimer() const override { return timer; }
    } n;
    n.getMutableTimer().set(2, 5.0);
    EXPECT_EQ(n.timer.next.index, 2);
    EXPECT_EQ(n.timer.next.event, Timer::CHANGE);
    n.timer.apply();
    EXPECT_EQ(n.timer.getCurrent().time, 5.0);
    EXPECT_EQ(n.timer.getNext().event, Timer::NONE);
}

// Scene answers queries in its call operator: Args::type picks the query, and answer points to the
// caller's result object, which Scene fills in place and returns.
TEST(Animator, QueriesThroughTheCallOperator) {
    struct Scene : RootNode {
        int laps = 7;
        void* operator()(const Args& a, void* answer) override {
            if (a.type == Args::LAPS_GET) *static_cast<int32_t*>(answer) = laps;
            if (a.type == Args::ATTACKRESULT_GET) {
                auto* r = static_cast<AttackResult*>(answer);
                r->pause = a.event->collision.pause;
                r->damage.point = 12;
            }
            return answer;
        }
    };
    auto scene = std::make_shared<Scene>();
    auto child = std::make_shared<Plain>();
    scene->addChild(child, 0.0);
    // getLaps on the child reaches Scene's answer of 7 through root().
    EXPECT_EQ(child->root().getLaps(), 7);
    Event e(Event::RECEIVE);
    e.collision.pause = 4.0;
    AttackResult r;
    // The event's collision pause of 4.0 is copied back into r by Scene. velocity keeps its
    // default of 1.0 because Scene does not set it.
    scene->getAttackResult(e, r);
    EXPECT_EQ(r.pause, 4.0);
    EXPECT_EQ(r.damage.point, 12);
    EXPECT_EQ(r.velocity, 1.0);
}

// AttackResult starts with a null pool, velocity 1 and zero STANDARD damage with ratio 1/1. The
// five-argument constructor keeps the given 6/4 unreduced.
TEST(Combat, RecordsStartNeutralAndLifeIsStoredUnreduced) {
    AttackResult r;
    EXPECT_EQ(r.pool, nullptr);
    EXPECT_EQ(r.velocity, 1.0);
    EXPECT_EQ(r.damage.point, 0);
    EXPECT_EQ(r.damage.type, Damage::STANDARD);
    EXPECT_EQ(r.damage.ratio.n, 1);
    EXPECT_EQ(r.damage.ratio.d, 1);
    AttackResult h(nullptr, 3.0, 0.5, 2.0, Fraction(6, 4));
    EXPECT_EQ(h.damage.point, 0);
    EXPECT_EQ(h.damage.ratio.n, 6);  // as given
    EXPECT_EQ(h.damage.ratio.d, 4);

    struct Fighter : NodeAnimator {
        CharacterStatus status;
        const CharacterStatus* getCharacterStatus() const override { return &status; }
    } f;
    f.status.maxOfLife = 100;
    // setLife(50) with maxOfLife 100 is read back as 50/100, not 1/2.
    f.setLife(50);
    Fraction life = f.getLife();
    EXPECT_EQ(life.n, 50);
    EXPECT_EQ(life.d, 100);
    // Multiplying ratios reduces.
    Fraction m = h.damage.ratio * f.status.receive.resist[Damage::STANDARD].ratio;
    EXPECT_EQ(m.n, 3);
    EXPECT_EQ(m.d, 2);
}

// hasNoWidgets on a child asks the root's widgets() node whether it has children: true while
// Scene's w is empty, false once a child is added to it.
TEST(Animator, HasNoWidgetsAsksTheRoot) {
    struct Scene : RootNode {
        std::shared_ptr<NodeAnimator> w = std::make_shared<Plain>();
        std::shared_ptr<NodeAnimator>& widgets() override { return w; }
    };
    auto scene = std::make_shared<Scene>();
    auto child = std::make_shared<Plain>();
    scene->addChild(child, 0.0);
    EXPECT_TRUE(child->hasNoWidgets());
    scene->w->addChild(std::make_shared<Plain>(), 0.0);
    EXPECT_FALSE(child->hasNoWidgets());
}

}  // namespace

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "vx/math/angle.hpp"
#include "vx/math/fraction.hpp"
#include "vx/math/quaternion.hpp"
#include "vx/math/vector.hpp"
#include "vx/physics/world.hpp"
#include "zarv/combat.hpp"
#include "zarv/maker.hpp"
#include "zarv/timer.hpp"

class NodeAnimator;
class Command;
class AnimatorFactory;
class Input;
class VxArmatureInstance;
using VxArmature = std::shared_ptr<VxArmatureInstance>;
class VxBoneMatrices;
class BasicMeshRenderer;
class MeshTransform;
struct VxColor;
struct AttackMailContent;

// The error of a query that the object does not answer: "the node has no
// input" (armature, mesh, ...), "the node is in no action scene".
class MissingPart : public std::logic_error {
public:
    using std::logic_error::logic_error;
    ~MissingPart() override;
};

// Every object of a running scene. Any object can be asked any of the
// questions below; it answers only what it implements, the rest gets the
// neutral or failing default.
class Animator {
public:
    enum Group : uint16_t {
        GROUP_TERRAIN = 1,
        GROUP_PLAYER = 2,
        GROUP_ENEMY = 4,
        GROUP_ITEM = 8,
        GROUP_CURSOR = 16,
        GROUP_TALKABLE = 32,
    };

    struct Event {
        enum Type : int32_t {
            ENTER = 0,
            LEAVE = 1,
            UPDATE = 2,
            RENDER = 3,
            ATTACK = 4,
            RECEIVE = 5,
            TALK = 6,
            REMOTE_RECEIVE = 7,
        };
        struct Update {
            double td;  // time step in frames of 1/30 s
        };
        struct Collision {
            const Vector3d* point;
            NodeAnimator* attacker;
            NodeAnimator* receiver;
            double angle;
            double pause;
            int32_t damage;
        };

        Type type;
        union {
            Update update;
            Collision collision;
            const AttackMailContent* remoteReceive;
        };

        // A cleared record: every payload field zero.
        Event() : type(ENTER), collision() {}
        explicit Event(Type t) : type(t), collision() {}
    };

    enum ExecuteResult : int32_t { CONTINUE = 0, DONE = 1, IGNORED = 2 };

    enum Effect : int32_t {
        EFFECT_GUARD = 0,
        EFFECT_KO = 1,
        EFFECT_DAMAGE = 2,
        EFFECT_CRITICAL = 3,
        EFFECT_TOTAL = 4,
    };

    struct Args {
        enum Type : int32_t { LAPS_GET = 0, ATTACKRESULT_GET = 1 };
        Type type;
        const Event* event;
    };

    enum Type : int32_t {
        POSITION = 0,
        PREVIOUS_POSITION = 1,
        VELOCITY = 2,
        INPUT = 3,
        TIMER = 4,
        ANIMATION = 5,
        ANGLE = 6,
        ARMATURE = 7,
        MESH = 8,
        TRANSFORM = 9,
        ATTACKER = 10,
        TYPE_TOTAL = 11,
    };

    Animator() = default;
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;
    virtual ~Animator();

    virtual std::shared_ptr<AnimatorFactory> getPool(const char* name);
    virtual void setPool(const char* name, std::shared_ptr<AnimatorFactory>& factory);
    virtual std::shared_ptr<NodeAnimator> getSpecialEffect(Effect effect);
    virtual double getPause() const;
    virtual Group getGroup() const;
    virtual uint16_t getMask() const;
    virtual void setMask(uint16_t mask);
    virtual bool hasAttacked(const Animator* receiver);
    virtual const AttackResult* getAttackResult() const;
    virtual const CharacterStatus* getCharacterStatus() const;
    virtual ExecuteResult execute(const Event& event);
    virtual double getWidth() const;
    virtual double getHeight() const;
    virtual Vector3d getPosition() const;
    virtual void setPosition(const Vector3d& position);
    virtual Vector3d getVelocity() const;
    virtual void setVelocity(const Vector3d& velocity);
    virtual std::shared_ptr<NodeAnimator>& players();
    virtual std::shared_ptr<NodeAnimator>& enemies();
    virtual std::shared_ptr<NodeAnimator>& talkables();
    virtual std::shared_ptr<NodeAnimator>& widgets();
    virtual VxSharedDynamicsWorld& getWorld();
    virtual const Input& getInput() const;
    virtual Vector3d getPreviousPosition() const;
    virtual const Timer& getTimer() const;
    virtual double getAnimationTimeOf(int index) const;
    virtual int getAnimationIndexOf(const char* name) const;
    virtual int countAnimations() const;
    virtual Animator& setAngle(const Angle& angle);
    virtual Angle getAngle() const;
    virtual Quaternion getRotation() const;
    virtual void setDirection(const Vector3d& direction);
    virtual Vector3d toWorldDirection(const Vector3d& v) const;
    virtual const VxArmature& getArmature() const;
    // The colour is taken by reference so that this header needs only the
    // name of VxColor.
    virtual void setSingleColorMode(bool on, const VxColor& color);
    virtual std::shared_ptr<BasicMeshRenderer> getMesh() const;
    virtual std::shared_ptr<MeshTransform> getTransform() const;
    virtual const VxBoneMatrices& getBoneMatrices() const;
    virtual void* operator()(const Args& args, void* answer);

    // Writable forms of the queries above.
    CharacterStatus* getMutableCharacterStatus() {
        return const_cast<CharacterStatus*>(getCharacterStatus());
    }
    Input& getMutableInput() { return const_cast<Input&>(getInput()); }
    // An object without a timer of its own reads the one shared zero timer;
    // writes through it go to a scratch timer that nobody reads, so the
    // shared default never changes.
    Timer& getMutableTimer();
    VxArmature& getMutableArmature() { return const_cast<VxArmature&>(getArmature()); }
    std::shared_ptr<BasicMeshRenderer> getMutableMesh() { return getMesh(); }
    std::shared_ptr<MeshTransform> getMutableTransform() { return getTransform(); }

    // {current life, maximum life}, as stored. Needs a character status.
    Fraction getLife() const;
    void setLife(int n);

    const std::shared_ptr<NodeAnimator>& widgets() const {
        return const_cast<Animator*>(this)->widgets();
    }

    Vector3d toWorldSpace(const Vector3d& v) const { return toWorldDirection(v) + getPosition(); }

    void* operator()(const Args& args, void* answer) const {
        return (*const_cast<Animator*>(this))(args, answer);
    }

    // The lap count that the object answers (0 when nobody does).
    int getLaps() const;
    // Lets the object fill `result` for a hit event.
    void getAttackResult(const Event& event, AttackResult& result) const;

    // The zero timer read by every object that has none of its own.
    static const Timer& defaultTimer();

    // The Lua function that made the object, null for one that no module
    // function made (see maker.hpp).
    const char* madeBy = maker::current();
};

class Command;

// A node of the scene tree: owns its children and passes events down.
class NodeAnimator : public Animator {
public:
    using Children = std::vector<std::shared_ptr<NodeAnimator>>;

    // Read freely; change only through addChild, removeChildren and
    // terminate, which keep running walks valid.
    NodeAnimator* parent = nullptr;
    Children children;
    bool entered = false;

    NodeAnimator() = default;
    ~NodeAnimator() override;

    virtual const char* getName() const;
    virtual int getID() const;
    virtual const double* getSafeTimePointer() const;
    virtual bool isRoot() const;
    virtual const Command* find(Type type) const;

    NodeAnimator* getParent() { return parent; }
    const NodeAnimator* getParent() const { return parent; }

    // The most levels a tree may have, the root being the first: far beyond
    // any scene, and shallow enough for the recursive walks and releases.
    static constexpr size_t MAX_LEVELS = 4096;

    // Appends `child` and, when this node has entered, sends ENTER with `td`
    // down the child's subtree. A child that refusal() names is refused with
    // std::out_of_range carrying that text.
    void addChild(const std::shared_ptr<NodeAnimator>& child, double td);
    // Why `child` can't be added here ("the node has a parent already", one
    // that holds this node in its subtree, one that would make the tree
    // deeper than MAX_LEVELS); empty when it can.
    std::string refusal(const NodeAnimator* child) const;

    // Leaves this subtree bottom-up (LEAVE to every entered node) and
    // detaches every node of it. The node stays in its parent's list.
    void removeChildren();

    // Pre-order delivery; a child that answers DONE is removed and unlinked.
    ExecuteResult executeR(const Event& event);
    // ENTER once per node, parent first.
    ExecuteResult executeEnterR(const Event& event);

    NodeAnimator& root();
    const NodeAnimator& root() const;

    bool hasNoChildren() const { return children.empty(); }
    size_t countChildren() const { return children.size(); }
    Children::iterator begin() { return children.begin(); }
    Children::iterator end() { return children.end(); }
    Children::const_iterator begin() const { return children.begin(); }
    Children::const_iterator end() const { return children.end(); }

    // True when the scene's widgets group has no children.
    bool hasNoWidgets() const;

    std::shared_ptr<NodeAnimator>& getSharedPtr();

    // Removes `node` from the tree: its subtree leaves, then its entry is
    // unlinked from its former parent.
    static void terminate(const std::shared_ptr<NodeAnimator>& node);
    void terminateFirstChild();

    void setSafeTime(double t) {
        if (const double* p = getSafeTimePointer()) *const_cast<double*>(p) = t;
    }
    double getSafeTime() const {
        const double* p = getSafeTimePointer();
        return p ? *p : 0.0;
    }

    Command* findMutable(Type type) { return const_cast<Command*>(find(type)); }

private:
    // A walk over `children` in progress. Unlinking through this class
    // moves the cursors, so walks neither skip live siblings nor revisit.
    struct Walk {
        size_t pos;
        bool removedCurrent;
        Walk* outer;
    };
    Walk* walks = nullptr;

    // execute as the function that made the node (maker::runAs).
    ExecuteResult runOwn(const Event& event) {
        return maker::runAs(madeBy, [&] { return execute(event); });
    }
    template <class Visit>
    void walkChildren(Visit visit);
    size_t indexOf(const NodeAnimator* child) const;
    void unlinkAt(size_t index);
    void clearChildren();
};

// The scene root: the base of the action scene.
class RootNode : public NodeAnimator {
public:
    RootNode() = default;
    ~RootNode() override;
    bool isRoot() const override;
};

// A component that a node owns and runs for it.
class Command : public Animator {
public:
    Command() = default;
    ~Command() override;

    using Animator::operator();

    virtual ExecuteResult executeCommand(NodeAnimator& node, const Event& event);
    virtual void* operator()(NodeAnimator& node, const Args& args, void* answer);
    virtual const Command* find(Type type) const;

    // executeCommand run as the function that made the command: an error
    // begins with that function's name (maker::runAs). Whatever holds a
    // command runs it through this.
    ExecuteResult run(NodeAnimator& node, const Event& event) {
        return maker::runAs(madeBy, [&] { return executeCommand(node, event); });
    }
};

// Makes new nodes on request.
class AnimatorFactory : public Animator {
public:
    AnimatorFactory() = default;
    ~AnimatorFactory() override;
    virtual std::shared_ptr<NodeAnimator> create() = 0;
};

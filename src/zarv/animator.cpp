#include "zarv/animator.hpp"

#include <stdexcept>
#include <string>

namespace {

// Read-only storage: nothing can write to it, not even by mistake.
constexpr Timer zeroTimer{};

constexpr size_t npos = size_t(-1);

const char* const noScene = "the node is in no action scene";

// Whether `node`'s subtree, `node` counted as the first level, has more than
// `levels` levels. Trees stay within NodeAnimator::MAX_LEVELS, so neither
// this walk nor the tree's own recursive walks run out of stack.
bool deeperThan(const NodeAnimator& node, size_t levels) {
    if (levels == 0) return true;
    for (const auto& child : node.children)
        if (deeperThan(*child, levels - 1)) return true;
    return false;
}

}  // namespace

// ---- Animator -------------------------------------------------------------

Animator::~Animator() = default;

// The defaults below that fail say what the object lacks; the object that
// asked puts its maker's name in front (maker.hpp), and the scripting guide
// says how to mend each.
MissingPart::~MissingPart() = default;

std::shared_ptr<AnimatorFactory> Animator::getPool(const char*) { throw std::out_of_range(noScene); }

void Animator::setPool(const char*, std::shared_ptr<AnimatorFactory>&) { throw std::out_of_range(noScene); }

std::shared_ptr<NodeAnimator> Animator::getSpecialEffect(Effect) { return {}; }
double Animator::getPause() const { return 0.0; }
Animator::Group Animator::getGroup() const { return GROUP_TERRAIN; }
uint16_t Animator::getMask() const { return 0; }
void Animator::setMask(uint16_t) {}
bool Animator::hasAttacked(const Animator*) { return true; }
const AttackResult* Animator::getAttackResult() const { return nullptr; }
const CharacterStatus* Animator::getCharacterStatus() const { return nullptr; }
Animator::ExecuteResult Animator::execute(const Event&) { return IGNORED; }
double Animator::getWidth() const { return 1.0; }
double Animator::getHeight() const { return 1.0; }
Vector3d Animator::getPosition() const { return Vector3d(0.0, 0.0, 0.0); }
void Animator::setPosition(const Vector3d&) {}
Vector3d Animator::getVelocity() const { return Vector3d(0.0, 0.0, 0.0); }
void Animator::setVelocity(const Vector3d&) {}

std::shared_ptr<NodeAnimator>& Animator::players() { throw MissingPart(noScene); }
std::shared_ptr<NodeAnimator>& Animator::enemies() { throw MissingPart(noScene); }
std::shared_ptr<NodeAnimator>& Animator::talkables() { throw MissingPart(noScene); }
std::shared_ptr<NodeAnimator>& Animator::widgets() { throw MissingPart(noScene); }
VxSharedDynamicsWorld& Animator::getWorld() { throw MissingPart(noScene); }

const Input& Animator::getInput() const { throw MissingPart("the node has no input"); }

Vector3d Animator::getPreviousPosition() const { return Vector3d(0.0, 0.0, 0.0); }
const Timer& Animator::getTimer() const { return zeroTimer; }
double Animator::getAnimationTimeOf(int) const { return 30.0; }
int Animator::getAnimationIndexOf(const char*) const { return 0; }
int Animator::countAnimations() const { return 1; }
Animator& Animator::setAngle(const Angle&) { return *this; }
Angle Animator::getAngle() const { return Angle(0.0); }
Quaternion Animator::getRotation() const { return Quaternion(0.0f, 0.0f, 0.0f, 1.0f); }
void Animator::setDirection(const Vector3d&) {}
Vector3d Animator::toWorldDirection(const Vector3d& v) const { return v; }

const VxArmature& Animator::getArmature() const { throw MissingPart("the node has no armature"); }

void Animator::setSingleColorMode(bool, const VxColor&) {}

std::shared_ptr<BasicMeshRenderer> Animator::getMesh() const { throw MissingPart("the node has no mesh"); }

std::shared_ptr<MeshTransform> Animator::getTransform() const { throw MissingPart("the node has no transform"); }

const VxBoneMatrices& Animator::getBoneMatrices() const { throw MissingPart("the node has no bone matrices"); }

void* Animator::operator()(const Args&, void*) { return nullptr; }

const Timer& Animator::defaultTimer() { return zeroTimer; }

Timer& Animator::getMutableTimer() {
    const Timer& t = getTimer();
    if (&t == &zeroTimer) {
        static Timer scratch;
        scratch = Timer();
        return scratch;
    }
    return const_cast<Timer&>(t);
}

Fraction Animator::getLife() const {
    const CharacterStatus* s = getCharacterStatus();
    if (!s) throw MissingPart("the node has no character status");
    return Fraction(s->receive.life, s->maxOfLife);
}

void Animator::setLife(int n) {
    CharacterStatus* s = getMutableCharacterStatus();
    if (!s) throw MissingPart("the node has no character status");
    s->receive.life = n;
}

int Animator::getLaps() const {
    int32_t laps = 0;
    Args args{Args::LAPS_GET, nullptr};
    (*this)(args, &laps);
    return laps;
}

void Animator::getAttackResult(const Event& event, AttackResult& result) const {
    Args args{Args::ATTACKRESULT_GET, &event};
    (*this)(args, &result);
}

// ---- NodeAnimator ---------------------------------------------------------

NodeAnimator::~NodeAnimator() {
    // Children that outlive this node (a script still holds them) are
    // detached, not left pointing at freed memory.
    for (const auto& child : children)
        if (child && child->parent == this) child->parent = nullptr;
}

const char* NodeAnimator::getName() const { return nullptr; }
int NodeAnimator::getID() const { return -1; }
const double* NodeAnimator::getSafeTimePointer() const { return nullptr; }
bool NodeAnimator::isRoot() const { return false; }
const Command* NodeAnimator::find(Type) const { return nullptr; }

size_t NodeAnimator::indexOf(const NodeAnimator* child) const {
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == child) return i;
    return npos;
}

void NodeAnimator::unlinkAt(size_t index) {
    for (Walk* w = walks; w; w = w->outer) {
        if (index < w->pos) {
            --w->pos;
        } else if (index == w->pos && !w->removedCurrent) {
            w->removedCurrent = true;  // pos now names the successor
        }
    }
    // Take the entry out before releasing it: the node's destructor may run.
    std::shared_ptr<NodeAnimator> gone = std::move(children[index]);
    children.erase(children.begin() + std::ptrdiff_t(index));
}

void NodeAnimator::clearChildren() {
    for (Walk* w = walks; w; w = w->outer) {
        w->pos = 0;
        w->removedCurrent = true;
    }
    Children gone;
    gone.swap(children);
}

// Visits every child in list order. `visit` returns true when the child is
// finished and must be unlinked. The visited child is held by shared pointer,
// so a handler may remove it, a sibling or all children of this node.
template <class Visit>
void NodeAnimator::walkChildren(Visit visit) {
    Walk w{0, false, walks};
    walks = &w;
    struct Pop {
        NodeAnimator* node;
        Walk* w;
        ~Pop() { node->walks = w->outer; }
    } pop{this, &w};

    while (w.pos < children.size()) {
        std::shared_ptr<NodeAnimator> child = children[w.pos];
        w.removedCurrent = false;
        bool finished = visit(child);

        if (w.removedCurrent) continue;  // already unlinked by a handler
        if (w.pos >= children.size() || children[w.pos] != child) {
            // The list was changed without this class: find the child again.
            size_t at = indexOf(child.get());
            if (at == npos) continue;
            w.pos = at;
        }
        if (!finished) {
            ++w.pos;
            continue;
        }
        child->removeChildren();
        // LEAVE handlers may have changed the list again.
        if (w.removedCurrent) continue;
        size_t at = (w.pos < children.size() && children[w.pos] == child) ? w.pos
                                                                          : indexOf(child.get());
        if (at != npos) {
            if (at != w.pos) w.pos = at;
            unlinkAt(at);
        }
    }
}

std::string NodeAnimator::refusal(const NodeAnimator* child) const {
    if (!child) return "no node to add";
    if (child->parent) return "the node has a parent already";
    size_t levels = 0;  // of this node, the root being the first
    for (const NodeAnimator* n = this; n; n = n->parent) {
        if (n == child) return "a node can't be added below itself or its descendants";
        ++levels;
    }
    if (levels >= MAX_LEVELS || deeperThan(*child, MAX_LEVELS - levels))
        return "the tree would be more than " + std::to_string(MAX_LEVELS) + " levels deep";
    return "";
}

void NodeAnimator::addChild(const std::shared_ptr<NodeAnimator>& child, double td) {
    const std::string refused = refusal(child.get());
    if (!refused.empty()) throw std::out_of_range(refused);
    std::shared_ptr<NodeAnimator> keep = child;  // `child` may refer into a list
    children.push_back(keep);
    keep->parent = this;
    if (entered) {
        Event e(Event::ENTER);
        e.update.td = td;
        keep->executeEnterR(e);
    }
}

void NodeAnimator::removeChildren() {
    walkChildren([](const std::shared_ptr<NodeAnimator>& c) {
        c->removeChildren();
        return false;
    });
    if (entered) {
        // Cleared first: a LEAVE handler that removes its own node again
        // must not get a second LEAVE.
        entered = false;
        runOwn(Event(Event::LEAVE));
    }
    parent = nullptr;
    clearChildren();
}

Animator::ExecuteResult NodeAnimator::executeR(const Event& event) {
    ExecuteResult r = runOwn(event);
    if (!children.empty()) {
        walkChildren([&event](const std::shared_ptr<NodeAnimator>& c) {
            return c->executeR(event) == DONE;
        });
    }
    return r;
}

Animator::ExecuteResult NodeAnimator::executeEnterR(const Event& event) {
    if (!entered) {
        runOwn(event);
        entered = true;
    }
    walkChildren([&event](const std::shared_ptr<NodeAnimator>& c) {
        c->executeEnterR(event);
        return false;
    });
    return CONTINUE;
}

NodeAnimator& NodeAnimator::root() {
    NodeAnimator* n = this;
    while (n->parent) n = n->parent;
    return *n;
}

const NodeAnimator& NodeAnimator::root() const {
    const NodeAnimator* n = this;
    while (n->parent) n = n->parent;
    return *n;
}

bool NodeAnimator::hasNoWidgets() const {
    const std::shared_ptr<NodeAnimator>& w = root().widgets();
    return !w || w->hasNoChildren();
}

std::shared_ptr<NodeAnimator>& NodeAnimator::getSharedPtr() {
    if (parent) {
        for (auto& c : parent->children)
            if (c.get() == this) return c;
    }
    throw std::out_of_range("the node has no parent");
}

void NodeAnimator::terminate(const std::shared_ptr<NodeAnimator>& node) {
    if (!node) return;
    std::shared_ptr<NodeAnimator> keep = node;  // `node` may refer into the list
    NodeAnimator* former = keep->parent;
    keep->removeChildren();
    if (!former) return;
    for (size_t i = former->children.size(); i-- > 0;) {
        if (i < former->children.size() && former->children[i] == keep) former->unlinkAt(i);
    }
}

void NodeAnimator::terminateFirstChild() {
    if (!children.empty()) terminate(children.front());
}

// ---- RootNode, Command, AnimatorFactory -----------------------------------

RootNode::~RootNode() = default;
bool RootNode::isRoot() const { return true; }

Command::~Command() = default;
Animator::ExecuteResult Command::executeCommand(NodeAnimator&, const Event&) { return IGNORED; }
void* Command::operator()(NodeAnimator&, const Args&, void*) { return nullptr; }
const Command* Command::find(Type) const { return nullptr; }

AnimatorFactory::~AnimatorFactory() = default;

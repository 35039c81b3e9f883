/*
 * Records what the libcommands2 tests observe. HitList stands in for an attacker and remembers
 * whom it has hit. Target and Probe nodes write what they receive or see on ENTER into a shared
 * log, which take() drains. Scene builds a parent machine under the players group, whose world
 * holds the Target bodies.
 */
#include "lua/commands2/fixture.hpp"

namespace c2test {

// A null receiver is a reset: it is counted, logged and clears the list, and it reports true. A
// receiver already in the list reports true unless forgetful. Otherwise it is appended and logged,
// and it reports false. When forgetful, duplicates accumulate in hit.
bool HitList::hasAttacked(const Animator* receiver) {
    if (!receiver) {
        ++resets;
        log.push_back("reset");
        hit.clear();
        return true;
    }
    if (!forgetful && std::find(hit.begin(), hit.end(), receiver) != hit.end()) return true;
    hit.push_back(receiver);
    const auto* node = dynamic_cast<const NodeAnimator*>(receiver);
    // "?" is logged for a receiver that is not a NodeAnimator or has no name.
    log.push_back(node && node->getName() ? node->getName() : "?");
    return false;
}

// Takes the body out of the world, so a destroyed Target no longer blocks or receives.
Target::~Target() {
    if (body) body->leave();
}

void Target::place(const VxSharedDynamicsWorld& world, const Vector3d& p, double radius, uint16_t group,
                   uint16_t mask) {
    // Mass 0.0, with this node as the body's owner object.
    body = std::make_unique<VxRigidBody>(std::make_shared<VxSphere>(radius), 0.0, this);
    body->setPosition(p);
    body->enter(world, group, mask);
}

void Target::wall(const VxSharedDynamicsWorld& world, const Vector3d& a, const Vector3d& b, const Vector3d& c,
                  const Vector3d& d) {
    auto f = [](const Vector3d& v) { return Vector3(float(v.x), float(v.y), float(v.z)); };
    // The quad a-b-c-d is split into the triangles a-b-c and a-c-d.
    const Vector3 corners[] = {f(a), f(b), f(c), f(a), f(c), f(d)};
    body = std::make_unique<VxTrianglesBody>(corners, 6, this);
    body->enter(world, GROUP_TERRAIN, 0xFFFE);
}

Animator::ExecuteResult Target::execute(const Event& event) {
    if (event.type == Event::RECEIVE) log.push_back(name + "@" + text(event.collision.attacker->getPosition()));
    return CONTINUE;
}

std::string take(std::vector<std::string>& log) {
    std::string s;
    for (const std::string& e : log) s += (s.empty() ? "" : "; ") + e;
    log.clear();
    return s;
}

Animator::ExecuteResult Probe::execute(const Event& event) {
    if (event.type == Event::ENTER) {
        std::ostringstream s;
        s << name << " at " << text(position) << " angle " << angle();
        log.push_back(s.str());
    }
    return CONTINUE;
}

std::shared_ptr<NodeAnimator> ProbeFactory::create() {
    // The counter only advances when a Probe is made, so names stay consecutive.
    if (empty) return nullptr;
    return std::make_shared<Probe>("made " + std::to_string(++made), log);
}

Scene::Scene(uint16_t mask) {
    // The parent answers POSITION and INPUT from the recorder, so children can read its place and
    // aim.
    parentState->answer(Animator::POSITION).answer(Animator::INPUT);
    parentState->group = Animator::GROUP_PLAYER;
    parentState->mask = mask;
    parent = machineOf({parentState});
    host.scene->players()->addChild(parent, 0.0);
}

std::shared_ptr<Target> Scene::target(const std::string& name, const Vector3d& p, double radius) {
    auto t = std::make_shared<Target>(name, log);
    t->place(world(), p, radius);
    return t;
}

std::shared_ptr<Target> Scene::wallAtX(double x, const std::string& name) {
    auto t = std::make_shared<Target>(name, log);
    t->wall(world(), Vector3d(x, -10, -10), Vector3d(x, 10, -10), Vector3d(x, 10, 10), Vector3d(x, -10, 10));
    return t;
}

}  // namespace c2test

#include "lua/host/field.hpp"

#include "sfmt/random.hpp"
#include "vx/physics/trianglesbody.hpp"

namespace luahost {

// ---- Dummy ----------------------------------------------------------------

Animator::ExecuteResult Dummy::execute(const Event& event) {
    // A null `log` records nothing; every event type returns CONTINUE either way.
    if (log && event.type == Event::ENTER) log->push_back("ENTER");
    if (log && event.type == Event::LEAVE) log->push_back("LEAVE");
    return CONTINUE;
}

// Without `hasInput` the base class's input is returned, so `input` is ignored until a test opts
// in.
const Input& Dummy::getInput() const { return hasInput ? input : NodeAnimator::getInput(); }

double Dummy::getAnimationTimeOf(int index) const {
    const auto l = lengths.find(index);
    return l == lengths.end() ? 30.0 : l->second;
}

int Dummy::getAnimationIndexOf(const char* name) const {
    const auto c = clips.find(name);
    return c == clips.end() ? -1 : c->second;
}

Vector3d Dummy::toWorldDirection(const Vector3d& v) const {
    // Subtracting a quarter turn puts local +Y on the heading: angle pi/2 gives b = 0 and leaves
    // (0, 1, 0) as it is, while angle 0 gives c = 0, s = -1 and turns (0, 1, 0) into (1, 0, 0).
    const double b = angle() - 1.5707963267948966;
    const double c = std::cos(b), s = std::sin(b);
    return Vector3d(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

void Dummy::setClip(int index, double time, Timer::Event event) {
    // Writing the current and the next item together keeps the clock on this clip whichever of the
    // two a reader looks at.
    timer.current = timer.next = Timer::Item{time, index, event};
}

std::string buttonsOf(const Input& in) {
    std::string s;
    // Button b, when down, takes the b-th letter of "ASVP"; for example, only button 2 down gives
    // "--V-".
    for (int b = 0; b < 4; ++b) s += in.getButton(Input::Buttons(b)) ? "ASVP"[b] : '-';
    return s;
}

std::string takeLog(std::vector<std::string>& log) {
    std::string s;
    // The separator goes only before later entries, so an empty log gives "" and a single entry
    // has no "; ".
    for (const std::string& e : log) s += (s.empty() ? "" : "; ") + e;
    log.clear();
    return s;
}

// ---- Field ----------------------------------------------------------------

Field::Field() {
    // The first instance reseeds from the clock: made before the fixed seed.
    Random::instance();
    Random::seed(20240601);
    camera.setPerspective(45.0, 4.0 / 3.0, 1.0, 200.0);
    camera.lookat(Vector3d(0.0, 0.6, -0.8), 20.0, Vector3d(0.0, 0.0, 0.0));
    camera.updateViewMatrix();
}

Field::~Field() {
    // The field's destructor runs before the base host's, so the walls leave while the scene and
    // its world still exist.
    for (const std::shared_ptr<VxRigidBody>& w : walls) w->leave();
}

namespace {

std::shared_ptr<Dummy> character(double x, double y, double z, int id, int life) {
    auto d = std::make_shared<Dummy>();
    d->position = Vector3d(x, y, z);
    d->id = id;
    // Only the received life is set, and the maximum is always 100, so a life above 100 is kept as
    // given.
    d->status.receive.life = life;
    d->status.maxOfLife = 100;
    return d;
}

}  // namespace

std::shared_ptr<Dummy> Field::player(double x, double y, double z, int id, int life) {
    std::shared_ptr<Dummy> d = character(x, y, z, id, life);
    scene->players()->addChild(d, 0.0);
    return d;
}

std::shared_ptr<Dummy> Field::enemy(double x, double y, double z, int life) {
    // Enemies always get id -1; only players take an id.
    std::shared_ptr<Dummy> d = character(x, y, z, -1, life);
    scene->enemies()->addChild(d, 0.0);
    return d;
}

void Field::wall(double x0, double y0, double x1, double y1) {
    // The corners span z from -20 to 20, giving the 40-unit height, and the two triangles a-b-c
    // and a-c-d cover the quad.
    const Vector3 a(float(x0), float(y0), -20.0f), b(float(x1), float(y1), -20.0f);
    const Vector3 c(float(x1), float(y1), 20.0f), d(float(x0), float(y0), 20.0f);
    const Vector3 corners[] = {a, b, c, a, c, d};
    auto body = std::make_shared<VxTrianglesBody>(corners, 6, nullptr);
    body->enter(scene->getWorld(), Animator::GROUP_TERRAIN, 0xFFFE);
    walls.push_back(body);
}

}  // namespace luahost

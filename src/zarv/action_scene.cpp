/*
 * Builds the action scene's animator tree and its per-scene services. create adds as children the
 * fade-in, the player, enemy and talkable groups, the widgets, the camera and the input node.
 * execute caches the special-effect factories on ENTER, steps the physics world on UPDATE, and
 * drops the world and the named factory pools on LEAVE. The scene holds the camera weakly, so
 * camera calls do nothing once the child list lets it go.
 */
#include "zarv/action_scene.hpp"

#include "zarv/camera_node.hpp"
#include "zarv/scene_change.hpp"

AnimatorGroup::~AnimatorGroup() = default;
FadeIn::~FadeIn() = default;
Terminator::~Terminator() = default;

// Scales the viewport by the elapsed fraction time / FRAMES, so half of FRAMES gives 0.5. Once
// time reaches FRAMES it sets exactly 1.0 and finishes.
Animator::ExecuteResult FadeIn::execute(const Event& event) {
    switch (event.type) {
        case Event::ENTER: time = 0.0; break;
        case Event::UPDATE:
            time += event.update.td;
            if (time >= FRAMES) {
                SceneChangeCommand::setScreenViewport(width, height, 1.0);
                return DONE;
            }
            SceneChangeCommand::setScreenViewport(width, height, time / FRAMES);
            break;
        default: break;
    }
    return CONTINUE;
}

Animator::ExecuteResult Terminator::execute(const Event& event) {
    if (event.type != Event::UPDATE) return CONTINUE;
    if (!target || !target->parent) return CONTINUE;
    // Moving the target out empties the member, so later updates find no target and keep returning
    // CONTINUE.
    std::shared_ptr<NodeAnimator> t = std::move(target);
    NodeAnimator::terminate(t);
    return DONE;
}

// Indexed by Effect; execute looks up each name in pools on ENTER.
const char* const ActionScene::SPECIAL_EFFECT_NAMES[EFFECT_TOTAL] = {
    "createGuardEffect",
    "createKOEffect",
    "createDamageViewer",
    "createCriticalEffect",
};

ActionScene::ActionScene(double w, double h)
    : m_inputs(std::make_shared<NodeAnimator>()),
      m_players(std::make_shared<AnimatorGroup>(GROUP_PLAYER)),
      m_enemies(std::make_shared<AnimatorGroup>(GROUP_ENEMY)),
      m_talkables(std::make_shared<AnimatorGroup>(GROUP_TALKABLE)),
      m_widgets(std::make_shared<NodeAnimator>()),
      width(w),
      height(h) {}

ActionScene::~ActionScene() = default;

std::shared_ptr<ActionScene> ActionScene::create(double width, double height) {
    std::shared_ptr<ActionScene> scene(new ActionScene(width, height));
    auto camera = std::make_shared<Camera>();
    scene->camera = camera;
    const uint16_t w = SceneChangeCommand::toViewportSize(width);
    const uint16_t h = SceneChangeCommand::toViewportSize(height);
    scene->addChild(std::make_shared<FadeIn>(w, h), 0.0);
    scene->addChild(scene->m_players, 0.0);
    scene->addChild(scene->m_enemies, 0.0);
    scene->addChild(scene->m_talkables, 0.0);
    scene->addChild(scene->m_widgets, 0.0);
    scene->addChild(camera, 0.0);
    scene->addChild(scene->m_inputs, 0.0);
    return scene;
}

std::shared_ptr<AnimatorFactory> ActionScene::getPool(const char* name) {
    const std::shared_ptr<AnimatorFactory>* f = pools[name];
    return f ? *f : nullptr;
}

void ActionScene::setPool(const char* name, std::shared_ptr<AnimatorFactory>& factory) {
    pools.add(name, factory);
}

// The weak entries filled on ENTER do not keep factories alive. Before ENTER, or after LEAVE
// releases the pools when nothing else holds a factory, this returns null.
std::shared_ptr<NodeAnimator> ActionScene::getSpecialEffect(Effect effect) {
    if (effect < 0 || effect >= EFFECT_TOTAL) return nullptr;
    std::shared_ptr<AnimatorFactory> f = specialEffectPools[effect].lock();
    return f ? f->create() : nullptr;
}

Animator::ExecuteResult ActionScene::execute(const Event& event) {
    switch (event.type) {
        case Event::ENTER:
            for (int i = 0; i < EFFECT_TOTAL; ++i) {
                const std::shared_ptr<AnimatorFactory>* f = pools[SPECIAL_EFFECT_NAMES[i]];
                specialEffectPools[i] = f ? *f : std::shared_ptr<AnimatorFactory>();
            }
            break;
        case Event::UPDATE:
            if (world) {
                // Steps by the previous update's td divided by 30 (a td of 2 gives about 0.067),
                // so the world lags one update behind. prevTD changes only while a world exists.
                world->update(prevTD / 30.0);
                prevTD = event.update.td;
            }
            break;
        case Event::LEAVE: {
            world.reset();
            // The factories may release nodes and Lua values: let them go
            // after the table is consistent again.
            VxAA<std::shared_ptr<AnimatorFactory>> released;
            std::swap(released.items, pools.items);
            break;
        }
        default: break;
    }
    return CONTINUE;
}

VxSharedDynamicsWorld& ActionScene::getWorld() {
    // Created on first use, and again after LEAVE has reset it.
    if (!world) world = std::make_shared<VxDynamicsWorld>();
    return world;
}

// Answers only LAPS_GET with a place to write: it stores laps there as an int32_t and returns that
// place; otherwise it returns null.
void* ActionScene::operator()(const Args& args, void* answer) {
    if (args.type != Args::LAPS_GET || !answer) return nullptr;
    *static_cast<int32_t*>(answer) = laps;
    return answer;
}

void ActionScene::setCameraFocus(int id) {
    if (std::shared_ptr<Camera> c = camera.lock()) c->setFocus(id);
}

void ActionScene::setCameraZFar(double z) {
    if (std::shared_ptr<Camera> c = camera.lock()) c->setZFar(z);
}

// Returns the first child of the root's players group whose ID is 1, or null when there is no such
// child or no group.
std::shared_ptr<NodeAnimator> findPlayer(NodeAnimator& node) {
    const std::shared_ptr<NodeAnimator> players = node.root().players();
    if (players)
        for (size_t i = 0; i < players->children.size(); ++i)
            if (players->children[i]->getID() == 1) return players->children[i];
    return nullptr;
}

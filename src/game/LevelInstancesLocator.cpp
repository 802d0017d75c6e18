/*
 * Gathers what a level contains right after it is instantiated. Init searches the active objects
 * below the root for enemies, heroes, coins and the ball, while the exit is copied from its
 * template link. The getters then hand out these results until a setter replaces one.
 */
#include "game/LevelInstancesLocator.h"

#include "actors/BallBeh.h"
#include "actors/CameraController.h"
#include "actors/CoinBehaviour.h"
#include "actors/EnemyBeh.h"
#include "actors/HeroBehaviour.h"
#include "foundation/Utils.h"
#include "game/LevelExitBeh.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace handoff {

ENGINE_REGISTER_COMPONENT(LevelInstancesLocator);

namespace {

// Every T of the instance's active objects, root included, parent before children.
template <class T> std::shared_ptr<std::vector<engine::Ref<T>>> Collect(engine::GameObject& root) {
    std::vector<T*> found = root.GetComponentsInChildren<T>(false);
    std::vector<engine::Ref<T>> refs(found.begin(), found.end());
    return std::make_shared<std::vector<engine::Ref<T>>>(Utils::ToList(refs));
}

} // namespace

LevelInstancesLocator::LevelInstancesLocator()
    : enemies(std::make_shared<EnemyList>()), heroes(std::make_shared<HeroList>()),
      coins(std::make_shared<CoinList>()) {}

LevelInstancesLocator::~LevelInstancesLocator() = default;

void LevelInstancesLocator::Init() {
    engine::GameObject& root = GetGameObject();
    // Replaces the pointer, not the contents: a list fetched before Init stays empty and is no
    // longer the one held here.
    enemies = Collect<EnemyBeh>(root);
    heroes = Collect<HeroBehaviour>(root);
    // From here on the getter reads this copy, so SetLevelExit can change the exit without
    // touching the template link.
    levelExitFound = levelExit;
    coins = Collect<CoinBehaviour>(root);
    ballFound = engine::Ref<BallBeh>(root.GetComponentInChildren<BallBeh>(false));
}

void LevelInstancesLocator::SetLevelExit(LevelExitBeh* exit) {
    levelExitFound = engine::Ref<LevelExitBeh>(exit);
}

void LevelInstancesLocator::SetBall(BallBeh* b) {
    ballFound = engine::Ref<BallBeh>(b);
}

void LevelInstancesLocator::RepcaleCamera(engine::Camera& cam) {
    // Needs the rig to be linked in the template.
    camera->ReplaceCamera(cam);
}

void LevelInstancesLocator::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("camera", camera);
    visitor.Field("levelExit", levelExit);
}

} // namespace handoff

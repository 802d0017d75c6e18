#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

#include <memory>
#include <vector>

namespace engine {
class Camera;
}

namespace handoff {

class BallBeh;
class CameraController;
class CoinBehaviour;
class EnemyBeh;
class HeroBehaviour;
class LevelExitBeh;

using HeroList = std::vector<engine::Ref<HeroBehaviour>>;
using EnemyList = std::vector<engine::Ref<EnemyBeh>>;
using CoinList = std::vector<engine::Ref<CoinBehaviour>>;

// The root component of every level template. After instantiation Init() finds the level's
// heroes, enemies, coins and ball in hierarchy order (parent before children, siblings in
// order, active objects only); the exit and the camera rig are linked in the template.
//
// Template fields: "camera" (the CameraController of the rig), "levelExit" (the LevelExitBeh).
class LevelInstancesLocator final : public engine::Component {
    ENGINE_COMPONENT(LevelInstancesLocator)
public:
    LevelInstancesLocator();
    ~LevelInstancesLocator() override;

    // Fills the lists (each a new list), LevelExit and Ball. Once, right after instantiation.
    void Init();

    // The lists are shared objects, so that the level controller works on the very list
    // this locator holds. Empty (not null) before Init.
    const std::shared_ptr<EnemyList>& Enemies() const { return enemies; }
    void SetEnemies(std::shared_ptr<EnemyList> list) { enemies = std::move(list); }
    // In hierarchy order: the first hero starts with the ball.
    const std::shared_ptr<HeroList>& Heroes() const { return heroes; }
    void SetHeroes(std::shared_ptr<HeroList> list) { heroes = std::move(list); }
    LevelExitBeh* LevelExit() const { return levelExitFound.Get(); }
    void SetLevelExit(LevelExitBeh* exit);
    const std::shared_ptr<CoinList>& Coins() const { return coins; }
    void SetCoins(std::shared_ptr<CoinList> list) { coins = std::move(list); }
    // The first ball in hierarchy order; nullptr before Init or when there is none.
    BallBeh* Ball() const { return ballFound.Get(); }
    void SetBall(BallBeh* b);
    // The level's camera rig, as linked in the template.
    CameraController* Camera() const { return camera.Get(); }

    // Hands `cam` to the rig in place of the template's own camera.
    void RepcaleCamera(engine::Camera& cam);

    void Describe(engine::FieldVisitor& visitor) override;

    // Linked in the template.
    engine::Ref<CameraController> camera;
    engine::Ref<LevelExitBeh> levelExit;

private:
    std::shared_ptr<EnemyList> enemies;
    std::shared_ptr<HeroList> heroes;
    engine::Ref<LevelExitBeh> levelExitFound;
    std::shared_ptr<CoinList> coins;
    engine::Ref<BallBeh> ballFound;
};

} // namespace handoff

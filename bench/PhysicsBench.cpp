// One physics step of a world the size of the largest level, through the engine's physics
// layer and, for comparison, through a bare Bullet world holding the same shapes and driven
// by the same moves. The ratio of the two is what the layer costs on top of Bullet (sync of
// moved objects, move requests, pose write-back, trigger overlaps and sweeps).
//
// The level: a ground, 10 heroes (a kinematic body with a trigger capsule, and an inert
// ragdoll of 12 bones), 8 patrolling enemies (a kinematic body with a trigger capsule),
// 30 spinning coins (a kinematic body with a trigger sphere), a ball flying by its node
// between two heroes at 40 units/s, and the exit (a static trigger box). One hero runs.

#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/PhysicsLayers.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/resources/TreeBuilder.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace engine;

constexpr float kStep = 0.02f;
constexpr int kHeroes = 10;
constexpr int kEnemies = 8;
constexpr int kCoins = 30;
constexpr float kHeroSpacing = 8.0f;
constexpr float kBallSpeed = 40.0f;
constexpr float kRunSpeed = 5.0f;

glm::vec3 HeroPosition(int i) {
    return {0.0f, 0.0f, kHeroSpacing * i};
}
glm::vec3 EnemyPosition(int i, int step) {
    // Back and forth across the course, 3 units each way.
    float phase = std::sin(0.02f * step + i);
    return {3.0f * phase, 0.0f, kHeroSpacing * i + 4.0f};
}
glm::vec3 CoinPosition(int i) {
    return {(i % 3 - 1) * 1.5f, 0.5f, 2.0f + 2.6f * i};
}
float CoinYaw(int step) {
    return 3.6f * step;
}

// The ball flies from hero 2 to hero 3 and back, like passes along the course.
struct Flight {
    glm::vec3 position = HeroPosition(2) + glm::vec3(0.0f, 1.2f, 0.0f);
    int target = 3;
    void Advance() {
        glm::vec3 to = HeroPosition(target) + glm::vec3(0.0f, 1.2f, 0.0f);
        position = MoveTowards(position, to, kBallSpeed * kStep);
        if (position == to) target = target == 3 ? 2 : 3;
    }
};

// ---------------------------------------------------------------- through the layer

struct LayerLevel {
    World world;
    std::vector<Rigidbody*> heroes, enemies, coins;
    GameObject* ball = nullptr;
    Flight flight;
    int step = 0;

    LayerLevel() {
        GameObject& ground = world.CreateObject("Ground");
        ground.GetTransform().SetPosition({0.0f, -0.5f, kHeroSpacing * kHeroes / 2});
        ground.AddComponent<BoxCollider>().SetSize({20.0f, 1.0f, kHeroSpacing * kHeroes + 20.0f});
        for (int i = 0; i < kHeroes; ++i) {
            GameObject& hero = world.CreateObject("Hero");
            hero.SetLayer(PhysicsLayer::Character);
            hero.GetTransform().SetPosition(HeroPosition(i));
            auto& body = hero.AddComponent<Rigidbody>();
            body.SetIsKinematic(true);
            auto& trigger = hero.AddComponent<CapsuleCollider>();
            trigger.SetIsTrigger(true);
            trigger.SetRadius(0.4f);
            trigger.SetHeight(1.8f);
            trigger.SetCenter({0.0f, 0.9f, 0.0f});
            Instantiate("Prefabs/Ragdoll", &hero.GetTransform());
            heroes.push_back(&body);
        }
        for (int i = 0; i < kEnemies; ++i) {
            GameObject& enemy = world.CreateObject("Enemy");
            enemy.SetLayer(PhysicsLayer::Character);
            enemy.GetTransform().SetPosition(EnemyPosition(i, 0));
            auto& body = enemy.AddComponent<Rigidbody>();
            body.SetIsKinematic(true);
            auto& trigger = enemy.AddComponent<CapsuleCollider>();
            trigger.SetIsTrigger(true);
            trigger.SetRadius(0.5f);
            trigger.SetHeight(1.9f);
            trigger.SetCenter({0.0f, 0.95f, 0.0f});
            enemies.push_back(&body);
        }
        for (int i = 0; i < kCoins; ++i) {
            GameObject& coin = world.CreateObject("Coin");
            coin.GetTransform().SetPosition(CoinPosition(i));
            auto& body = coin.AddComponent<Rigidbody>();
            body.SetIsKinematic(true);
            auto& trigger = coin.AddComponent<SphereCollider>();
            trigger.SetIsTrigger(true);
            trigger.SetRadius(0.3f);
            coins.push_back(&body);
        }
        ball = &world.CreateObject("Ball");
        ball->GetTransform().SetPosition(flight.position);
        ball->AddComponent<Rigidbody>().SetIsKinematic(true);
        ball->AddComponent<SphereCollider>().SetRadius(0.11f);
        GameObject& exit = world.CreateObject("Exit");
        exit.GetTransform().SetPosition({0.0f, 1.0f, kHeroSpacing * kHeroes + 5.0f});
        auto& exitTrigger = exit.AddComponent<BoxCollider>();
        exitTrigger.SetIsTrigger(true);
        exitTrigger.SetSize({6.0f, 2.0f, 1.0f});
        // One frame: starts (every ragdoll turns inert) and the first step.
        world.Step(kStep);
    }

    // What the behaviours would do in their fixed step, then the physics step alone.
    void Step() {
        ++step;
        Rigidbody& runner = *heroes[0];
        runner.MovePosition(runner.Position() + glm::vec3(0.0f, 0.0f, kRunSpeed * kStep));
        for (int i = 0; i < kEnemies; ++i) {
            enemies[i]->MovePosition(EnemyPosition(i, step));
            enemies[i]->MoveRotation(QuatFromEuler({0.0f, step % 2 ? 90.0f : -90.0f, 0.0f}));
        }
        for (Rigidbody* coin : coins)
            coin->GetTransform().SetLocalEulerAngles({0.0f, CoinYaw(step), 0.0f});
        flight.Advance();
        ball->GetTransform().SetPosition(flight.position);
        world.Service<PhysicsWorld>().PhysicsStep(kStep);
    }
};

void LayerPhysicsStep(benchmark::State& state) {
    LayerLevel level;
    for (auto _ : state)
        level.Step();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LayerPhysicsStep)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- bare Bullet

// The same shapes placed and moved the same way, stepped by Bullet alone. With
// `inertBones`, each hero's 12 ragdoll bones are there too, as kinematic bodies that
// collide with nothing (the plain-Bullet way of keeping a ragdoll inert); the layer keeps
// inert bodies out of the Bullet world instead.
struct BareLevel {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<btCollisionObject*> heroes, enemies, coins;
    btCollisionObject* ball = nullptr;
    Flight flight;
    int step = 0;

    btCollisionShape* Keep(btCollisionShape* shape) {
        shapes.emplace_back(shape);
        return shape;
    }
    btRigidBody* Kinematic(btCollisionShape* shape, const glm::vec3& at, bool trigger, int mask = -1) {
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape);
        info.m_startWorldTransform.setOrigin(btVector3(at.x, at.y, at.z));
        auto* body = new btRigidBody(info);
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT |
                                (trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
        body->setActivationState(DISABLE_DEACTIVATION);
        objects.emplace_back(body);
        dynamics.addRigidBody(body, btBroadphaseProxy::KinematicFilter, mask);
        return body;
    }
    static void MoveTo(btCollisionObject* o, const glm::vec3& p, const glm::quat& q) {
        o->setWorldTransform(btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z)));
    }

    explicit BareLevel(bool inertBones) {
        dynamics.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        auto* ground = new btCollisionObject();
        ground->setCollisionShape(
            Keep(new btBoxShape(btVector3(10.0f, 0.5f, kHeroSpacing * kHeroes / 2 + 10.0f))));
        ground->getWorldTransform().setOrigin(btVector3(0.0f, -0.5f, kHeroSpacing * kHeroes / 2));
        objects.emplace_back(ground);
        dynamics.addCollisionObject(ground);
        btCollisionShape* heroShape = Keep(new btCapsuleShape(0.4f, 1.0f));
        btCollisionShape* boneShape = Keep(new btCapsuleShape(0.05f, 0.3f));
        for (int i = 0; i < kHeroes; ++i) {
            heroes.push_back(Kinematic(heroShape, HeroPosition(i) + glm::vec3(0.0f, 0.9f, 0.0f), true));
            if (inertBones)
                for (int b = 0; b < 12; ++b)
                    Kinematic(boneShape, HeroPosition(i) + glm::vec3(0.0f, 0.2f + 0.13f * b, 0.0f), false, 0);
        }
        btCollisionShape* enemyShape = Keep(new btCapsuleShape(0.5f, 0.9f));
        for (int i = 0; i < kEnemies; ++i)
            enemies.push_back(
                Kinematic(enemyShape, EnemyPosition(i, 0) + glm::vec3(0.0f, 0.95f, 0.0f), true));
        btCollisionShape* coinShape = Keep(new btSphereShape(0.3f));
        for (int i = 0; i < kCoins; ++i)
            coins.push_back(Kinematic(coinShape, CoinPosition(i), true));
        ball = Kinematic(Keep(new btSphereShape(0.11f)), flight.position, false);
        auto* exit = new btCollisionObject();
        exit->setCollisionShape(Keep(new btBoxShape(btVector3(3.0f, 1.0f, 0.5f))));
        exit->getWorldTransform().setOrigin(btVector3(0.0f, 1.0f, kHeroSpacing * kHeroes + 5.0f));
        exit->setCollisionFlags(exit->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        objects.emplace_back(exit);
        dynamics.addCollisionObject(exit);
        dynamics.stepSimulation(kStep, 0, kStep);
    }
    ~BareLevel() {
        for (auto& o : objects)
            dynamics.removeCollisionObject(o.get());
    }

    void Step() {
        ++step;
        btTransform& runner = heroes[0]->getWorldTransform();
        runner.setOrigin(runner.getOrigin() + btVector3(0.0f, 0.0f, kRunSpeed * kStep));
        for (int i = 0; i < kEnemies; ++i)
            MoveTo(enemies[i], EnemyPosition(i, step) + glm::vec3(0.0f, 0.95f, 0.0f),
                   QuatFromEuler({0.0f, step % 2 ? 90.0f : -90.0f, 0.0f}));
        for (int i = 0; i < kCoins; ++i)
            MoveTo(coins[i], CoinPosition(i), QuatFromEuler({0.0f, CoinYaw(step), 0.0f}));
        flight.Advance();
        MoveTo(ball, flight.position, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        dynamics.stepSimulation(kStep, 0, kStep);
    }
};

void BareBulletStep(benchmark::State& state) {
    BareLevel level(state.range(0) != 0);
    for (auto _ : state)
        level.Step();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BareBulletStep)->ArgName("inertBones")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

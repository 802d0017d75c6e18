#pragma once

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace physics_testing {

// One trigger report as a component saw it.
struct TriggerEvent {
    bool enter = false;
    std::string receiver; // object that got the report
    std::string other;    // object of the other collider
    uint64_t step = 0;    // physics step during which it arrived
    bool inFixedStep = false;

    bool operator==(const TriggerEvent&) const = default;
};

// Records every trigger report reaching its object into a shared log.
class TriggerLog final : public engine::Component {
    ENGINE_COMPONENT(TriggerLog)
public:
    std::vector<TriggerEvent>* log = nullptr;
    void OnTriggerEnter(engine::Collider& other) override { Record(true, other); }
    void OnTriggerExit(engine::Collider& other) override { Record(false, other); }

private:
    void Record(bool enter, engine::Collider& other) {
        engine::World& w = engine::World::Current();
        log->push_back({enter, GetGameObject().Name(), other.GetGameObject().Name(),
                        engine::PhysicsWorld::Current().StepCount(), w.InFixedStep()});
    }
};

// Moves its object by a fixed offset every fixed step, directly (not through a body), the
// way the ball flies.
class NodeMover final : public engine::Component {
    ENGINE_COMPONENT(NodeMover)
public:
    glm::vec3 perStep{0.0f};

protected:
    void FixedUpdate() override { GetTransform().Translate(perStep); }
};

// A headless world stepped one physics step per frame.
class PhysicsTest : public ::testing::Test {
public:
    static constexpr float kStep = 0.02f;

protected:
    // Frames of exactly one fixed step each.
    void StepPhysics(int steps = 1) {
        for (int i = 0; i < steps; ++i)
            world.Step(kStep);
    }
    engine::PhysicsWorld& Physics() { return world.Service<engine::PhysicsWorld>(); }

    engine::GameObject& Make(const std::string& name, const glm::vec3& position,
                             engine::Transform* parent = nullptr) {
        engine::GameObject& o = world.CreateObject(name);
        if (parent) o.GetTransform().SetParent(parent, false);
        o.GetTransform().SetLocalPosition(position);
        return o;
    }
    engine::Rigidbody& AddBody(engine::GameObject& o, bool kinematic, float mass = 1.0f) {
        auto& rb = o.AddComponent<engine::Rigidbody>();
        rb.SetIsKinematic(kinematic);
        rb.SetMass(mass);
        return rb;
    }
    engine::BoxCollider& AddBox(engine::GameObject& o, const glm::vec3& size, bool trigger = false) {
        auto& c = o.AddComponent<engine::BoxCollider>();
        c.SetSize(size);
        c.SetIsTrigger(trigger);
        return c;
    }
    engine::SphereCollider& AddSphere(engine::GameObject& o, float radius, bool trigger = false) {
        auto& c = o.AddComponent<engine::SphereCollider>();
        c.SetRadius(radius);
        c.SetIsTrigger(trigger);
        return c;
    }
    TriggerLog& Listen(engine::GameObject& o) {
        auto& l = o.AddComponent<TriggerLog>();
        l.log = &events;
        return l;
    }
    // A large static floor whose top face is at y = 0.
    engine::GameObject& Ground() {
        engine::GameObject& g = Make("Ground", {0.0f, -0.5f, 0.0f});
        AddBox(g, {100.0f, 1.0f, 100.0f});
        return g;
    }
    int Count(bool enter, const std::string& receiver, const std::string& other) const {
        int n = 0;
        for (const auto& e : events)
            if (e.enter == enter && e.receiver == receiver && e.other == other) ++n;
        return n;
    }

    testing_support::HeadlessWorld headless;
    engine::World& world = headless.World();
    std::vector<TriggerEvent> events;
};

// One fixed step, the frame length of PhysicsTest.
inline constexpr float kDt = PhysicsTest::kStep;

} // namespace physics_testing

// The level content registry, the instance locator and the aim line, on a bare headless world.
#include "support/HeadlessWorld.h"

#include "actors/BallBeh.h"
#include "actors/CoinBehaviour.h"
#include "actors/EnemyBeh.h"
#include "actors/HeroBehaviour.h"
#include "game/LevelInstancesLocator.h"
#include "game/LineMarkerBeh.h"
#include "game/PrefabsLocator.h"
#include "platform/Log.h"
#include "platform/core/GameObject.h"
#include "platform/render/LineRenderer.h"
#include "platform/resources/Resources.h"
#include "platform/resources/Template.h"
#include "platform/resources/TreeBuilder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace handoff {
namespace {

// Exercises level content in a headless world, from choosing a template, through collecting the
// actors of an instantiated level, to drawing the aim line between two of its points. Each test
// needs its world before it creates any object, because objects and the registered PrefabsLocator
// live in it. The locator's lists are read after Init, and the marker's ends after a world step
// that follows BindTo. The log capture serves as evidence too, showing which template was asked
// for and that a second registry was refused.
TEST(PrefabsLocatorTest, LevelNumbersPastTheLastTemplateRepeatTheTemplates) {
    testing_support::HeadlessWorld world;
    engine::LogCapture log;
    PrefabsLocator& registry = engine::GameObject::Create("Registry").AddComponent<PrefabsLocator>();
    struct Case {
        int level;
        int templateNumber;
    };
    // The templates repeat in tens, counted from 1: level 37 gives (37 - 1) % 10 + 1 = 7. Levels
    // 10, 20 and 100 guard the edge, where a plain remainder would give 0.
    const Case cases[] = {{1, 1}, {10, 10}, {11, 1}, {20, 10}, {21, 1}, {37, 7}, {100, 10}};
    for (const Case& c : cases) {
        // The whole log is compared with a single line below, so lines from the previous case have
        // to go first.
        log.Clear();
        auto tpl = registry.GetLevelPref(c.level);
        ASSERT_NE(tpl, nullptr) << c.level;
        EXPECT_EQ(tpl->path, "Levels/" + std::to_string(c.templateNumber)) << c.level;
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"GetLevelPref " + std::to_string(c.templateNumber)})
            << c.level;
    }
    EXPECT_THROW(registry.GetFlyTextPref(), std::logic_error);
}

TEST(PrefabsLocatorTest, ASecondRegistryIsRefusedWhileTheFirstExists) {
    testing_support::HeadlessWorld world;
    engine::LogCapture log;
    engine::GameObject& first = engine::GameObject::Create("First");
    PrefabsLocator& registered = first.AddComponent<PrefabsLocator>();
    EXPECT_EQ(PrefabsLocator::Instance().Get(), &registered);
    engine::GameObject::Create("Second").AddComponent<PrefabsLocator>();
    EXPECT_EQ(PrefabsLocator::Instance().Get(), &registered);
    EXPECT_TRUE(log.Contains("PlainError")) << "the refusal is reported";
    // Once the first is gone (with its scene), the next one registers.
    world.World().DestroyImmediate(first);
    // The refused second registry still exists here but does not move up into the free place; only
    // a component added afterwards registers. The reference to the first one is dead from this
    // point.
    EXPECT_FALSE(PrefabsLocator::Instance());
    PrefabsLocator& next = engine::GameObject::Create("Third").AddComponent<PrefabsLocator>();
    EXPECT_EQ(PrefabsLocator::Instance().Get(), &next);
}

// A level whose heroes sit at different depths, one inside another hero, one inactive.
nlohmann::json NestedLevel() {
    // The extra keys are merged at the top level of the node, so they can add children or an
    // inactive flag but would replace a key of the same name.
    auto hero = [](const std::string& name, nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json node = {{"template", "Prefabs/Hero"}, {"name", name}};
        node.update(extra);
        return node;
    };
    // The additional braces around the component make a list of one object; with one pair fewer,
    // the JSON library would read a plain object. "InBench" is not inactive itself, only its
    // parent is, which tells activity in the hierarchy from an object's own flag.
    return {{"name", "Level"},
            {"components", {{{"type", "LevelInstancesLocator"}}}},
            {"children",
             {hero("A"),
              {{"name", "Group"},
               {"children",
                {hero("B", {{"children", {hero("C")}}}), {{"name", "Deep"}, {"children", {hero("D")}}}}}},
              hero("Benched", {{"active", false}}),
              {{"name", "Bench"}, {"active", false}, {"children", {hero("InBench")}}},
              hero("E"),
              {{"template", "Prefabs/Enemy"}, {"name", "Resting"}, {"active", false}},
              {{"template", "Prefabs/Enemy"}, {"name", "Guard"}},
              {{"template", "Prefabs/Coin"}, {"name", "Coin1"}},
              {{"template", "Prefabs/Coin"}, {"name", "Hidden"}, {"active", false}},
              {{"template", "Prefabs/Ball"}, {"name", "Ball"}}}}};
}

TEST(LevelInstancesLocatorTest, CollectsActiveActorsParentBeforeChildInSiblingOrder) {
    testing_support::HeadlessWorld world;
    engine::LogCapture log;
    engine::Template level{"Levels/Nested", "nested.json", NestedLevel()};
    engine::GameObject* root = engine::Instantiate(level);
    ASSERT_NE(root, nullptr) << ::testing::PrintToString(log.Lines());
    LevelInstancesLocator& locator = *root->GetComponent<LevelInstancesLocator>();
    locator.Init();
    std::vector<std::string> heroes;
    for (const auto& hero : *locator.Heroes())
        heroes.push_back(hero->GetGameObject().Name());
    // Depth first: C follows its parent B and comes before D, which sits under B's next sibling.
    // Benched and InBench are left out.
    EXPECT_EQ(heroes, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    ASSERT_EQ(locator.Enemies()->size(), 1u);
    EXPECT_EQ(locator.Enemies()->front()->GetGameObject().Name(), "Guard");
    ASSERT_EQ(locator.Coins()->size(), 1u);
    EXPECT_EQ(locator.Coins()->front()->GetGameObject().Name(), "Coin1");
    ASSERT_NE(locator.Ball(), nullptr);
    EXPECT_EQ(locator.Ball()->GetGameObject().Name(), "Ball");
    // Each Init makes new lists.
    auto before = locator.Heroes();
    // The earlier list is still held while Init runs again, so the new one cannot reuse its
    // address and the comparison of pointers is meaningful.
    locator.Init();
    EXPECT_NE(locator.Heroes().get(), before.get());
}

class LineMarkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::GameObject* made = engine::Instantiate("Prefabs/LineMarker");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // marker without checking it.
        ASSERT_NE(made, nullptr);
        marker = made->GetComponent<LineMarkerBeh>();
        from = &engine::GameObject::Create("From").GetTransform();
        to = &engine::GameObject::Create("To").GetTransform();
    }
    // Declared first so that it exists before SetUp creates objects in it. The pointers below do
    // not own what they point to.
    testing_support::HeadlessWorld world;
    engine::LogCapture log;
    LineMarkerBeh* marker = nullptr;
    engine::Transform* from = nullptr;
    engine::Transform* to = nullptr;
};

TEST_F(LineMarkerTest, DrawsFromTheHolderToTheTargetWithTheHeadPulledBack) {
    marker->offset = {0.0f, 0.1f, 0.0f};
    marker->p2ZOffset = 0.5f;
    from->SetPosition({1.0f, 0.0f, 2.0f});
    to->SetPosition({1.0f, 0.0f, 12.0f});
    marker->BindTo(from, to);
    world.Step();
    // Copies, not references: they are compared again after the holder has moved.
    const glm::vec3 tail = marker->p1->Position();
    const glm::vec3 head = marker->p2->Position();
    EXPECT_NEAR(glm::distance(tail, glm::vec3(1.0f, 0.1f, 2.0f)), 0.0f, 1e-5f);
    // The target plus the offset is (1, 0.1, 12), and pulling back 0.5 along the line leaves z at
    // 11.5.
    EXPECT_NEAR(glm::distance(head, glm::vec3(1.0f, 0.1f, 11.5f)), 0.0f, 1e-5f);
    EXPECT_EQ(marker->line->GetPosition(0), tail);
    EXPECT_EQ(marker->line->GetPosition(1), head);
    EXPECT_GT(marker->p2->Forward().z, 0.9999f) << "the head points away from the start";
    EXPECT_GT(marker->p1->Forward().z, 0.9999f);

    // With no target the marker keeps its last drawing, wherever the holder goes.
    marker->BindTo(from, nullptr);
    from->SetPosition({-3.0f, 0.0f, 7.0f});
    world.Step();
    // Exact equality is intended, as neither end may be recomputed once the target is null.
    EXPECT_EQ(marker->p1->Position(), tail);
    EXPECT_EQ(marker->line->GetPosition(1), head);
}

TEST_F(LineMarkerTest, EndsThatMeetLeaveTheHeadWhereItIs) {
    marker->offset = glm::vec3(0.0f);
    marker->p2ZOffset = 0.5f;
    from->SetPosition({2.0f, 0.0f, 5.0f});
    to->SetPosition({2.0f, 0.0f, 5.0f});
    marker->BindTo(from, to);
    world.Step();
    // With both ends at one point there is no direction to pull back along, so the 0.5 is not
    // applied. A direction normalised from zero length would give NaN, which equals nothing and
    // would fail here.
    EXPECT_EQ(marker->p2->Position(), glm::vec3(2.0f, 0.0f, 5.0f));
}

} // namespace
} // namespace handoff

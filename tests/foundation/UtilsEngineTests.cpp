// The helpers that reach into the scene: one-shot subscriptions, layers, the debug text.
#include "foundation/BaseEvent.h"
#include "foundation/MainThreadDispatcher.h"
#include "foundation/Utils.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Text.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

using namespace handoff;

namespace {

class UtilsEngineTests : public ::testing::Test {
protected:
    testing_support::HeadlessWorld world;
    MainThreadDispatcher& dispatcher = engine::GameObject::Create("Dispatcher").AddComponent<MainThreadDispatcher>();
};

TEST_F(UtilsEngineTests, SubscribeOnceEndsAtTheDispatchersNextDrain) {
    BaseEvent<int> evt;
    std::vector<int> seen;
    Utils::SubscribeOnce<int>(evt, [&](const int& v) { seen.push_back(v); });
    evt.Publish(1);
    evt.Publish(2); // before the drain: runs again
    world.Step();
    evt.Publish(3); // after the drain: gone
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_F(UtilsEngineTests, SubscribeOnceCanBeEndedEarlyThroughItsHandle) {
    BaseEvent<int> evt;
    int calls = 0;
    EventSubscription handle = Utils::SubscribeOnce<int>(evt, [&](const int&) { ++calls; });
    handle.Unsubscribe();
    evt.Publish(1);
    world.Step();
    EXPECT_EQ(calls, 0);
}

TEST_F(UtilsEngineTests, SetLayerOnAllReachesInactiveDescendants) {
    auto& root = engine::GameObject::Create("root");
    auto& child = engine::GameObject::Create("child");
    auto& grandchild = engine::GameObject::Create("grandchild");
    child.GetTransform().SetParent(&root.GetTransform());
    grandchild.GetTransform().SetParent(&child.GetTransform());
    child.SetActive(false);
    Utils::SetLayerOnAll(root, 9);
    EXPECT_EQ(root.Layer(), 9);
    EXPECT_EQ(child.Layer(), 9);
    EXPECT_EQ(grandchild.Layer(), 9);
}

TEST_F(UtilsEngineTests, MyLogAppendsLinesToTheDebugTextOrDoesNothing) {
    EXPECT_NO_THROW(Utils::MyLog("nobody listens"));
    auto& debug = engine::GameObject::Create("debug_text");
    auto& text = debug.AddComponent<engine::Text>();
    text.SetEnabled(false);
    Utils::MyLog("first");
    Utils::MyLog("second");
    EXPECT_TRUE(text.Enabled());
    EXPECT_EQ(text.GetText(), "first\nsecond\n");
}

} // namespace

// The helpers that reach into the scene: one-shot subscriptions, layers, the debug text.
#include "foundation/BaseEvent.h"
#include "foundation/MainThreadDispatcher.h"
#include "foundation/Utils.h"
#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "support/HeadlessWorld.h"

#include <gtest/gtest.h>

using namespace handoff;

namespace {

class UtilsEngineTests : public ::testing::Test {
protected:
    testing_support::HeadlessWorld world;
    // Must stay below world: members are initialised in declaration order, and the object has to
    // be created in a world that already exists.
    MainThreadDispatcher& dispatcher = engine::GameObject::Create("Dispatcher").AddComponent<MainThreadDispatcher>();
};

// "Once" lasts until the next drain, not for one call: 1 and 2 are both published before the Step
// and both arrive, while 3 comes after it and is not seen.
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

// The Step drains after the subscription was ended by hand, so the later automatic end has to cope
// with one that is already gone.
TEST_F(UtilsEngineTests, SubscribeOnceCanBeEndedEarlyThroughItsHandle) {
    BaseEvent<int> evt;
    int calls = 0;
    EventSubscription handle = Utils::SubscribeOnce<int>(evt, [&](const int&) { ++calls; });
    handle.Unsubscribe();
    evt.Publish(1);
    world.Step();
    EXPECT_EQ(calls, 0);
}

// Switching off the child also makes the grandchild inactive in the hierarchy, so a walk that
// visits only active objects would stop at the root.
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

// The text is found through the object named "debug_text"; before that object exists the call has
// no effect and must not throw.
TEST_F(UtilsEngineTests, MyLogAppendsLinesToTheDebugTextOrDoesNothing) {
    EXPECT_NO_THROW(Utils::MyLog("nobody listens"));
    auto& debug = engine::GameObject::Create("debug_text");
    auto& text = debug.AddComponent<engine::Text>();
    // Starts disabled so that the later Enabled check proves MyLog switches the text on.
    text.SetEnabled(false);
    Utils::MyLog("first");
    Utils::MyLog("second");
    EXPECT_TRUE(text.Enabled());
    EXPECT_EQ(text.GetText(), "first\nsecond\n");
}

TEST_F(UtilsEngineTests, WorldToCanvasPointScalesTheViewportPositionByTheRectangle) {
    auto& cameraObject = engine::GameObject::Create("camera");
    auto& camera = cameraObject.AddComponent<engine::Camera>();
    auto& canvasObject = engine::GameObject::Create("canvas");
    auto& rect = canvasObject.AddComponent<engine::RectTransform>();
    // Width and height differ so that swapped axes would fail. The centre is 0.5 * 1080 = 540 and
    // 0.5 * 1920 = 960.
    rect.sizeDelta = {1080.0f, 1920.0f};
    // A point straight ahead of the camera lands in the middle of the canvas.
    glm::vec2 middle = Utils::WorldToCanvasPoint({0, 0, 10}, rect, camera);
    glm::vec3 viewport = camera.WorldToViewportPoint({0, 0, 10});
    EXPECT_NEAR(viewport.x, 0.5f, 1e-4f);
    EXPECT_NEAR(middle.x, 540.0f, 0.5f);
    EXPECT_NEAR(middle.y, 960.0f, 0.5f);
    // Off to the right and up: the same viewport fractions of the rectangle.
    glm::vec3 off = camera.WorldToViewportPoint({2, 1, 10});
    glm::vec2 canvas = Utils::WorldToCanvasPoint({2, 1, 10}, rect, camera);
    EXPECT_GT(canvas.x, 540.0f);
    // Expected values come from the camera's own viewport result, so the check does not depend on
    // its field of view. The y fraction is scaled as it is, without a flip.
    EXPECT_NEAR(canvas.x, off.x * 1080.0f, 0.5f);
    EXPECT_NEAR(canvas.y, off.y * 1920.0f, 0.5f);
}

} // namespace

/*
 * Drives the dispatcher through whole frames of a headless world: a test adds the component,
 * queues actions, steps the world and then compares what ran with what it expects. Queued actions
 * mostly write to the journal, so its content shows both whether and when each of them ran. An
 * action runs only inside Step, which is why checks placed before a Step still see the queue
 * untouched. The cases cover order and nesting, a throwing action, a replaced or destroyed
 * instance, empty actions, posting from a second thread and creation from a scene file.
 */
#include "foundation/MainThreadDispatcher.h"

#include "foundation/EventAgregator.h"
#include "platform/Log.h"
#include "platform/core/Component.h"
#include "platform/core/Errors.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/resources/Resources.h"
#include "support/HeadlessWorld.h"
#include "support/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using handoff::MainThreadDispatcher;
using ::testing::ElementsAre;

// GoogleTest builds a new fixture object for each test, so every journal starts empty.
class MainThreadDispatcherTests : public ::testing::Test {
protected:
    MainThreadDispatcher& AddDispatcher(const std::string& name) {
        return engine::GameObject::Create(name).AddComponent<MainThreadDispatcher>();
    }
    // The text is copied into the action because the action runs after Note has returned. The
    // fixture is captured by pointer, so the action must not run once the test is over.
    std::function<void()> Note(std::string what) {
        return [this, what] { journal.push_back(what); };
    }

    testing_support::HeadlessWorld world;
    std::vector<std::string> journal;
};

// One Step has to drain until the queue is empty, not just the three actions present at its start:
// A queues D behind B and C, D then queues E, and all five run in the same frame. "A returned"
// directly after "A" shows that a nested Dispatch only queues.
TEST_F(MainThreadDispatcherTests, TheDrainRunsTheWholeQueueInOrderIncludingActionsDispatchedDuringIt) {
    MainThreadDispatcher& dispatcher = AddDispatcher("Dispatcher");
    world.Step(); // nothing queued: nothing runs
    dispatcher.Dispatch([&] {
        journal.push_back("A");
        MainThreadDispatcher::Instance()->Dispatch([&] {
            journal.push_back("D");
            MainThreadDispatcher::Instance()->Dispatch(Note("E"));
            journal.push_back("D returned");
        });
        journal.push_back("A returned");
    });
    dispatcher.Dispatch(Note("B"));
    dispatcher.Dispatch(Note("C"));
    EXPECT_TRUE(journal.empty()); // dispatching never runs an action at once
    EXPECT_EQ(dispatcher.QueuedCount(), 3u);
    world.Step();
    EXPECT_THAT(journal, ElementsAre("A", "A returned", "B", "C", "D", "D returned", "E"));
    EXPECT_EQ(dispatcher.QueuedCount(), 0u);
    world.Step();
    EXPECT_EQ(journal.size(), 7u); // each action runs once
}

// The throw ends this frame's drain, so C and D wait for the next one. B must already be off the
// queue when it throws, or the second Step would run and log it again.
TEST_F(MainThreadDispatcherTests, AFailingActionLeavesTheUpdateAndTheRestRunInTheNextFrame) {
    engine::LogCapture log;
    MainThreadDispatcher& dispatcher = AddDispatcher("Dispatcher");
    dispatcher.Dispatch([&] {
        journal.push_back("A");
        // Lands behind B and C, which were queued before the frame began, so D comes last in the
        // second frame.
        dispatcher.Dispatch(Note("D"));
    });
    dispatcher.Dispatch([&] {
        journal.push_back("B");
        throw std::runtime_error("B failed");
    });
    dispatcher.Dispatch(Note("C"));
    world.Step();
    EXPECT_THAT(journal, ElementsAre("A", "B"));
    EXPECT_EQ(log.Count("Exception in Update of MainThreadDispatcher on 'Dispatcher': B failed"), 1)
        << ::testing::PrintToString(log.Lines());
    world.Step();
    EXPECT_THAT(journal, ElementsAre("A", "B", "C", "D"));
    // Still one line after two frames: the second drain logged nothing.
    EXPECT_EQ(log.Lines().size(), 1u);
}

// A newer dispatcher takes over Instance() but not the older one's queue; each component drains
// what was dispatched to it.
TEST_F(MainThreadDispatcherTests, TheDispatcherCreatedLastIsTheInstanceAndTheFirstStillDrainsItsOwnQueue) {
    EXPECT_FALSE(MainThreadDispatcher::Instance());
    MainThreadDispatcher& first = AddDispatcher("First");
    EXPECT_EQ(MainThreadDispatcher::Instance().Get(), &first);
    first.Dispatch(Note("first's"));
    MainThreadDispatcher& second = AddDispatcher("Second");
    EXPECT_EQ(MainThreadDispatcher::Instance().Get(), &second);
    MainThreadDispatcher::Instance()->Dispatch(Note("second's"));
    EXPECT_EQ(first.QueuedCount(), 1u);
    EXPECT_EQ(second.QueuedCount(), 1u);
    world.Step();
    // The order in which two objects update is left open, so only the set of entries is compared.
    EXPECT_THAT(journal, ::testing::UnorderedElementsAre("first's", "second's"));
}

TEST_F(MainThreadDispatcherTests, ADestroyedDispatcherReadsAsNoneAndUsingItThrowsInsteadOfCrashing) {
    MainThreadDispatcher& dispatcher = AddDispatcher("Dispatcher");
    dispatcher.Dispatch(Note("left behind"));
    engine::Destroy(dispatcher.GetGameObject());
    world.Step(); // destroyed at the end of the frame, after its update drained the queue
    EXPECT_THAT(journal, ElementsAre("left behind"));
    EXPECT_FALSE(MainThreadDispatcher::Instance());
    // With no dispatcher alive the two entry points differ: going through Instance() throws, while
    // TryDispatchFromAnyThread reports the refusal by returning false.
    EXPECT_THROW(MainThreadDispatcher::Instance()->Dispatch(Note("x")), engine::MissingReferenceError);
    EXPECT_FALSE(MainThreadDispatcher::TryDispatchFromAnyThread(Note("x")));
}

// Refusing at the call puts the error where the empty action came from instead of in a later
// drain, and leaves the queue unchanged.
TEST_F(MainThreadDispatcherTests, AnEmptyActionIsRefusedWhereItIsDispatched) {
    MainThreadDispatcher& dispatcher = AddDispatcher("Dispatcher");
    EXPECT_THROW(dispatcher.Dispatch({}), std::invalid_argument);
    EXPECT_THROW(MainThreadDispatcher::TryDispatchFromAnyThread({}), std::invalid_argument);
    EXPECT_EQ(dispatcher.QueuedCount(), 0u);
}

TEST_F(MainThreadDispatcherTests, ActionsFromAnotherThreadRunOnTheMainThreadInTheirOrder) {
    MainThreadDispatcher& dispatcher = AddDispatcher("Dispatcher");
    constexpr int kActions = 5000;
    const std::thread::id mainThread = std::this_thread::get_id();
    // Neither ran nor offMainThread needs a lock as long as actions run only inside Step on the
    // main thread; the poster captures references to them but does not touch them.
    std::vector<int> ran;
    int offMainThread = 0;
    int accepted = 0; // written by the poster, read after join
    std::atomic<bool> finished{false};
    std::thread poster([&] {
        // Each accepted post adds 1. The index is captured by value because the action runs later,
        // when the loop has moved on.
        for (int i = 0; i < kActions; ++i)
            accepted += MainThreadDispatcher::TryDispatchFromAnyThread([&, i] {
                ran.push_back(i);
                offMainThread += std::this_thread::get_id() != mainThread;
            });
        finished = true;
    });
    // Frames run while the other thread posts, so pushes and drains overlap.
    while (!finished)
        world.Step();
    poster.join();
    EXPECT_EQ(accepted, kActions);
    // The loop may end with actions still queued. After the join nothing more can arrive, so one
    // further Step drains the rest.
    world.Step();
    ASSERT_EQ(ran.size(), static_cast<size_t>(kActions));
    // Value i at position i, with the size checked above, rules out lost, repeated and reordered
    // actions.
    for (int i = 0; i < kActions; ++i)
        ASSERT_EQ(ran[static_cast<size_t>(i)], i);
    EXPECT_EQ(offMainThread, 0);
    EXPECT_EQ(dispatcher.QueuedCount(), 0u);
}

TEST_F(MainThreadDispatcherTests, TheFirstScenesFoundationComponentsLoadFromASceneFile) {
    handoff::testing::TempDirectory assets;
    const std::filesystem::path previousRoot = engine::Resources::Root();
    engine::Resources::SetRoot(assets.Path());
    std::filesystem::create_directories(assets.Path() / "Scenes");
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before LoadScene reads it.
    std::ofstream(assets.Path() / "Scenes/Main.json") << R"({"name": "Main", "objects": [
        {"name": "Managers", "components": [{"type": "MainThreadDispatcher"}, {"type": "EventAgregator"}]}]})";
    // The entry is the path below the resource root without ".json"; LoadScene(0) picks it by its
    // position in this list.
    world.World().SetBuildList({"Scenes/Main"});
    ASSERT_TRUE(world.World().LoadScene(0));
    engine::Resources::SetRoot(previousRoot);

    engine::GameObject* managers = engine::GameObject::Find("Managers");
    ASSERT_NE(managers, nullptr);
    EXPECT_NE(managers->GetComponent<handoff::EventAgregator>(), nullptr);
    // Its created hook has run: it is the instance, and it drains.
    EXPECT_EQ(MainThreadDispatcher::Instance().Get(), managers->GetComponent<MainThreadDispatcher>());
    MainThreadDispatcher::Instance()->Dispatch(Note("ran"));
    world.Step();
    EXPECT_THAT(journal, ElementsAre("ran"));
}

} // namespace

/*
 * Checks how a BaseEvent channel runs its callbacks and how EventSubscription handles end them:
 * order, duplicates, copies, changes to the list during a publication, exceptions, nested
 * publications and lifetimes. Callbacks mostly append a letter or a name to a local record, so one
 * comparison shows both who ran and in which order. Several tests publish a second time, which
 * separates the effect on the running publication from the state the channel is left in.
 */
#include "foundation/BaseEvent.h"
#include "foundation/EventSubscription.h"

#include "support/AllocationCount.h"
#include "support/EventWatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using handoff::BaseEvent;
using handoff::CollectionModifiedError;
using handoff::EventSubscription;
using handoff::testing::EventJournal;
using handoff::testing::EventWatcher;
using ::testing::ElementsAre;

// Counts copies of itself, to prove that a publication copies neither callbacks nor payloads.
struct CopyCounter {
    // Points to a counter owned by the test. Every copy shares it, so the counter must outlive all
    // callbacks that hold a CopyCounter.
    int* copies;
    explicit CopyCounter(int* copies) : copies(copies) {}
    CopyCounter(const CopyCounter& other) : copies(other.copies) { ++*copies; }
    CopyCounter& operator=(const CopyCounter& other) {
        copies = other.copies;
        ++*copies;
        return *this;
    }
};

// Handles are numbered by subscription, not by step. In "+A +B +A -0", handle 0 belongs to the
// first A, so B and the second A remain and the run reads "BA".
TEST(BaseEventTests, SubscribeAndUnsubscribeDecideWhoRunsAndInWhichOrder) {
    // Each step either subscribes a named callback ("+A") or runs Unsubscribe on the handle
    // returned by the n-th subscription ("-0"). A name stands for one callback object, so
    // "+A +A" subscribes the same callback twice.
    struct Case {
        std::vector<std::string> steps;
        std::string runs;
        const char* what;
    };
    const Case cases[] = {
        {{}, "", "no subscribers: publishing does nothing"},
        {{"+A", "+B", "+C"}, "ABC", "subscription order"},
        {{"+A", "+B", "+C", "-1"}, "AC", "the others keep their order"},
        {{"+A", "+B", "+C", "-1", "-1"}, "AC", "a second Unsubscribe removes nothing"},
        {{"+A", "+A"}, "AA", "a duplicate runs at both places"},
        {{"+A", "+B", "+A", "-0"}, "BA", "the handle removes its own entry, the earlier one"},
        {{"+A", "+B", "+A", "-2"}, "AB", "the handle removes its own entry, the later one"},
        {{"+A", "+B", "+A", "-0", "-0"}, "BA", "the other duplicate survives a repeated Unsubscribe"},
        {{"+A", "-0", "+A"}, "A", "subscribing again after leaving"},
        {{"+A", "+B", "-1", "-0"}, "", "everyone left"},
    };

    for (const Case& c : cases) {
        BaseEvent<> channel;
        std::string runs;
        // Built anew for each case, because the callbacks write into that case's own runs string.
        std::map<char, std::function<void()>> callbacks;
        for (char name : std::string("ABC"))
            callbacks[name] = [&runs, name] { runs += name; };
        std::vector<EventSubscription> handles;
        for (const std::string& step : c.steps) {
            if (step[0] == '+') {
                handles.push_back(channel.Subscribe(callbacks.at(step[1])));
            } else {
                // The digit is a single character, so a case can address handles 0 to 9. Used
                // handles stay in the vector, which keeps the numbering stable and lets a step
                // unsubscribe the same one again.
                handles.at(static_cast<std::size_t>(step[1] - '0')).Unsubscribe();
            }
        }
        channel.Publish();
        EXPECT_EQ(runs, c.runs) << c.what;
        runs.clear();
        // Publishing must not use up subscriptions, so the same callbacks have to run again in the
        // same order.
        channel.Publish();
        EXPECT_EQ(runs, c.runs) << c.what << " (a second publication)";
    }
}

TEST(BaseEventTests, EveryCallbackGetsTheSameUncopiedPayload) {
    BaseEvent<CopyCounter> channel;
    // Addresses are recorded instead of values: equal pointers prove that every callback saw the
    // publisher's own object.
    std::vector<const CopyCounter*> seen;
    for (int i = 0; i < 3; ++i)
        channel.Subscribe([&seen](const CopyCounter& payload) { seen.push_back(&payload); });

    int copies = 0;
    const CopyCounter payload(&copies);
    channel.Publish(payload);
    EXPECT_THAT(seen, ElementsAre(&payload, &payload, &payload));
    EXPECT_EQ(copies, 0);

    // Callbacks that take the payload by value get equal values, in order, each time.
    BaseEvent<std::string> named;
    // Declared before the watchers, which are given its address, so that it is destroyed after
    // them.
    EventJournal journal;
    EventWatcher<std::string> first(named, &journal, "first");
    EventWatcher<std::string> second(named, &journal, "second");
    named.Publish("goal");
    named.Publish("miss");
    EXPECT_THAT(first.Payloads(), ElementsAre("goal", "miss"));
    EXPECT_THAT(second.Payloads(), ElementsAre("goal", "miss"));
    EXPECT_THAT(journal.Entries(), ElementsAre("first", "second", "first", "second"));
}

TEST(BaseEventTests, PublishingCopiesAndAllocatesNothing) {
    int copies = 0;
    BaseEvent<> plain;
    BaseEvent<std::string> withPayload;
    std::size_t calls = 0;
    CopyCounter counter(&copies);
    for (int i = 0; i < 4; ++i) {
        // Capturing the counter by value ties it to the callback: copying the callback copies the
        // counter and raises copies.
        plain.Subscribe([counter, &calls] { ++calls; });
        withPayload.Subscribe([counter, &calls](const std::string& text) { calls += text.size(); });
    }
    // The length matters: a copy of a short string might not allocate and would go unnoticed by
    // the allocation count.
    const std::string payload = "a payload too long for the small-string buffer";

    // Subscribing has already copied the counters, so the count restarts here and covers the
    // publications alone.
    copies = 0;
    testing_support::AllocationCount allocations;
    ASSERT_TRUE(allocations.Start());
    for (int i = 0; i < 5; ++i) {
        plain.Publish();
        withPayload.Publish(payload);
    }
    // Counting stops before the expectations, whose own work could allocate.
    const int allocated = allocations.Stop();
    if (testing_support::kCanCountAllocations) EXPECT_EQ(allocated, 0);
    // 5 rounds with 4 subscribers make 20 calls per channel; the plain ones add 1 each, the others
    // the payload's length. This also proves that the callbacks ran, so the zero counts mean
    // something.
    EXPECT_EQ(calls, 20 + 20 * payload.size());
    EXPECT_EQ(copies, 0) << "a publication copied its callbacks";
}

TEST(BaseEventTests, ChangingTheListDuringAPublicationStopsItAfterTheRunningCallback) {
    // A, B and C are subscribed in this order; during the first publication one of them
    // changes the list in the way given below, then records its own name. (Recording after
    // the change also proves that a callback's own state survives its removal.)
    enum class Change { None, RemoveSelf, RemoveEarlier, RemoveLater, RemoveAlreadyGone, AddOne, AddMany };
    struct Case {
        char changer;
        Change change;
        bool throws;
        // firstRuns is what the publication containing the change records, nextRuns what the one
        // after it records. When B removes A, the first gives "AB", since B finishes and C is
        // never reached, and the next gives "BC".
        std::string firstRuns;
        std::string nextRuns;
        const char* what;
    };
    const Case cases[] = {
        {'B', Change::None, false, "ABC", "ABC", "no change, no error"},
        {'B', Change::RemoveSelf, true, "AB", "AC", "leaving directly"},
        {'B', Change::RemoveEarlier, true, "AB", "BC", "removing one that already ran"},
        {'B', Change::RemoveLater, true, "AB", "AB", "removing one still to run"},
        {'C', Change::RemoveSelf, true, "ABC", "AB", "the last callback is checked as well"},
        {'B', Change::RemoveAlreadyGone, false, "ABC", "ABC", "removing nothing is no change"},
        {'B', Change::AddOne, true, "AB", "ABCD", "adding a subscriber"},
        {'B', Change::AddMany, true, "AB", "ABC" + std::string(40, 'D'),
         "adding enough subscribers to move the list in memory"},
    };

    for (const Case& c : cases) {
        BaseEvent<> channel;
        std::string runs;
        std::map<char, EventSubscription> handles;
        // A subscription that has already ended before A, B and C join. RemoveAlreadyGone uses it
        // to call Unsubscribe during a publication without altering the list.
        EventSubscription gone = channel.Subscribe([] {});
        gone.Unsubscribe();
        // Limits the change to the first publication. Without it, AddOne would add another
        // subscriber in the second one and make that throw too.
        bool changed = false;
        for (char name : std::string("ABC")) {
            // The name is captured by value because the loop variable is gone by the time the
            // callback runs. The label is a string owned by the callback itself, and it is read
            // only after the change has been made.
            handles[name] = channel.Subscribe([&, name, label = std::string(1, name)] {
                if (name == c.changer && !changed) {
                    changed = true;
                    switch (c.change) {
                    case Change::None:
                        break;
                    case Change::RemoveSelf:
                        handles.at(name).Unsubscribe();
                        break;
                    case Change::RemoveEarlier:
                        handles.at('A').Unsubscribe();
                        break;
                    case Change::RemoveLater:
                        handles.at('C').Unsubscribe();
                        break;
                    case Change::RemoveAlreadyGone:
                        gone.Unsubscribe();
                        break;
                    case Change::AddOne:
                        // The new subscriber doesn't run in this publication, which stops after B.
                        // It first shows up in the next one, as the D in "ABCD".
                        channel.Subscribe([&runs] { runs += 'D'; });
                        break;
                    case Change::AddMany:
                        for (int i = 0; i < 40; ++i)
                            channel.Subscribe([&runs] { runs += 'D'; });
                        break;
                    }
                }
                runs += label;
            });
        }

        if (c.throws) {
            // A plain try block is used because the message is checked as well; it is compared
            // word for word, so rewording the error breaks this test.
            try {
                channel.Publish();
                ADD_FAILURE() << c.what << ": no error";
            } catch (const CollectionModifiedError& error) {
                EXPECT_STREQ(error.what(), "Collection was modified; enumeration operation may not execute.");
            }
        } else {
            EXPECT_NO_THROW(channel.Publish()) << c.what;
        }
        EXPECT_EQ(runs, c.firstRuns) << c.what;

        runs.clear();
        // The error must not leave the channel unusable: with no further change, this publication
        // runs through the altered list without throwing.
        EXPECT_NO_THROW(channel.Publish()) << c.what;
        EXPECT_EQ(runs, c.nextRuns) << c.what << " (the change stays in effect)";
    }
}

TEST(BaseEventTests, AChangeHandedOnUntilAfterThePublicationIsNoError) {
    // Stands in for the main-thread dispatcher: work that runs once the publication returned.
    std::vector<std::function<void()>> later;
    BaseEvent<int> channel;
    std::vector<std::string> runs;
    // Declared before the subscription so that the callback can refer to the handle it is about to
    // be given.
    EventSubscription once;
    once = channel.Subscribe([&](int value) {
        runs.push_back("once " + std::to_string(value));
        // Only queues the removal. The list is therefore unchanged while value 1 goes out and both
        // callbacks see it; value 2 reaches only the second.
        later.push_back([&] { once.Unsubscribe(); });
    });
    channel.Subscribe([&](int value) { runs.push_back("always " + std::to_string(value)); });

    EXPECT_NO_THROW(channel.Publish(1));
    for (auto& action : later)
        action();
    channel.Publish(2);
    EXPECT_THAT(runs, ElementsAre("once 1", "always 1", "always 2"));
}

TEST(BaseEventTests, AFailingCallbackStopsThePublicationAndReachesThePublisher) {
    BaseEvent<> channel;
    std::string runs;
    // Captured by reference, so the same subscribed callback can fail in the first publication and
    // succeed in the second.
    bool fail = true;
    channel.Subscribe([&] { runs += 'A'; });
    channel.Subscribe([&] {
        runs += 'B';
        if (fail) throw std::runtime_error("hero without the ball");
    });
    channel.Subscribe([&] { runs += 'C'; });

    EXPECT_THROW(channel.Publish(), std::runtime_error);
    EXPECT_EQ(runs, "AB");

    // The channel is not left half-way: the next publication walks the whole list.
    fail = false;
    runs.clear();
    channel.Publish();
    EXPECT_EQ(runs, "ABC");
}

// Publishing from inside a callback doesn't change the list, so it raises no error. The inner
// publication finishes first: A0 publishes 1, A1 and B1 run, and only then does the outer one go
// on to B0. The depth check ends the recursion.
TEST(BaseEventTests, ACallbackMayPublishTheSameChannelAgain) {
    BaseEvent<int> channel;
    std::vector<std::string> runs;
    channel.Subscribe([&](int depth) {
        runs.push_back("A" + std::to_string(depth));
        if (depth == 0) channel.Publish(1);
    });
    channel.Subscribe([&](int depth) { runs.push_back("B" + std::to_string(depth)); });
    channel.Publish(0);
    EXPECT_THAT(runs, ElementsAre("A0", "A1", "B1", "B0"));
}

TEST(BaseEventTests, HandlesStaySafeWhenTheChannelIsGone) {
    EventSubscription handle;
    handle.Unsubscribe(); // an empty handle does nothing
    {
        // The inner scope destroys the channel while the handle declared outside it lives on.
        BaseEvent<int> channel;
        handle = channel.Subscribe([](int) {});
    }
    handle.Unsubscribe(); // the channel is gone: nothing to remove, nothing touched
    handle.Unsubscribe();

    // A copy of a handle ends the same subscription.
    BaseEvent<> channel;
    int calls = 0;
    const EventSubscription original = channel.Subscribe([&] { ++calls; });
    const EventSubscription copy = original;
    // Ending the subscription through the copy is enough to silence the callback, and the original
    // then has nothing left to remove.
    copy.Unsubscribe();
    channel.Publish();
    EXPECT_EQ(calls, 0);
    original.Unsubscribe();
}

// Destroying the channel differs from changing its list: no error is raised and B still runs,
// hence "AB". The callbacks must therefore stay alive until the publication ends, even though the
// channel object is already gone.
TEST(BaseEventTests, ACallbackThatDestroysItsChannelFinishesSafely) {
    auto channel = std::make_unique<BaseEvent<>>();
    std::string runs;
    channel->Subscribe([&, label = std::string("A")] {
        channel.reset();
        runs += label; // this callback's own state is still alive
    });
    channel->Subscribe([&] { runs += 'B'; });
    // This reference dangles once Publish returns, so nothing may use it after that call.
    BaseEvent<>& publisher = *channel;
    EXPECT_NO_THROW(publisher.Publish());
    EXPECT_EQ(runs, "AB");
    EXPECT_EQ(channel, nullptr);
}

TEST(BaseEventTests, AWatcherRecordsUntilItIsDestroyed) {
    BaseEvent<> plain;
    BaseEvent<int> counted;
    EventJournal journal;
    EventWatcher<> outer(plain, &journal, "plain");
    {
        EventWatcher<int> inner(counted, &journal, "counted");
        counted.Publish(4);
        plain.Publish();
        counted.Publish(5);
        EXPECT_THAT(inner.Payloads(), ElementsAre(4, 5));
    }
    // The destroyed watcher has left the channel: publishing must not reach it.
    counted.Publish(6);
    // Only the outer watcher is left to record. Its count reaches 2, and the journal gains one
    // "plain" but nothing for the value 6.
    plain.Publish();
    EXPECT_EQ(outer.Count(), 2);
    EXPECT_THAT(journal.Entries(), ElementsAre("counted", "plain", "counted", "plain"));
}

} // namespace

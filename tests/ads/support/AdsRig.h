#pragma once

#include "ads/AdsController.h"
#include "ads/support/FakeAdBackend.h"
#include "analytics/AnalyticsController.h"
#include "analytics/support/RecordingAnalytics.h"
#include "platform/DateTime.h"
#include "platform/TimeSpan.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "support/StoreFixture.h"

#include <filesystem>
#include <memory>

namespace handoff::testing {

// The first scene's advert side in a world whose clock the test moves in quarter seconds of
// game time: a registered analytics controller over recording services, and an ads controller
// whose back-end is a FakeAdBackend (or the real DummyAdController) and whose wall clock reads
// `wallNow`. A store is bound for the ads-disabled marker and the view counters.
class AdsRig : public StoreFixture {
protected:
    static constexpr double kStep = 0.25; // exact in binary, so game times add up exactly

    void SetUp() override {
        StoreFixture::SetUp();
        MakeWorld();
    }
    // The game closed and started again: a fresh world and back-end over the same store file.
    void Restart() {
        world.reset();
        Reopen();
        backend = std::make_shared<FakeAdBackend::State>();
        MakeWorld();
    }
    // As Restart, on a new installation: the store starts empty.
    void FreshInstall() {
        world.reset();
        Close();
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(StorePath().string() + suffix);
        Open();
        backend = std::make_shared<FakeAdBackend::State>();
        MakeWorld();
    }
    void TearDown() override {
        world.reset();
        StoreFixture::TearDown();
    }

    // Creates the ads controller (registration runs now) without starting it.
    AdsController& CreateAds(bool withFakeBackend = true) {
        ads = &world->CreateObject("Ads").AddComponent<AdsController>();
        if (withFakeBackend) ads->SetBackendFactory(FakeAdBackend::Factory(backend));
        ads->SetWallClock([this] { return wallNow; });
        return *ads;
    }
    // Creates the ads controller and runs one frame of no game time, so that its start-up
    // has run at game time 0.
    AdsController& StartAds(bool withFakeBackend = true) {
        CreateAds(withFakeBackend);
        world->Step(0.0);
        return *ads;
    }
    // Moves game time on by `seconds`: quarter-second frames, then one frame for what is left.
    // The wall clock moves with it, ahead of each frame, so a frame reads the wall time it ends at.
    void Run(double seconds) {
        const int steps = static_cast<int>(seconds / kStep + 1e-9);
        for (int i = 0; i < steps; ++i)
            Frame(kStep);
        const double rest = seconds - steps * kStep;
        if (rest > 1e-9) Frame(rest);
    }
    void Frame(double seconds) {
        wallNow = wallNow + engine::TimeSpan::FromSeconds(seconds);
        world->Step(seconds);
    }
    double GameTime() const { return world->GameTime(); }

private:
    void MakeWorld() {
        world = std::make_unique<engine::World>();
        world->CreateObject("Analytics").AddComponent<AnalyticsController>();
        analytics.Clear();
        ads = nullptr;
    }

protected:
    RecordingAnalytics analytics;
    std::shared_ptr<FakeAdBackend::State> backend = std::make_shared<FakeAdBackend::State>();
    engine::DateTime wallNow = engine::DateTime(2024, 5, 1, 12, 0, 0, engine::DateTimeKind::Local);
    std::unique_ptr<engine::World> world;
    AdsController* ads = nullptr;
};

} // namespace handoff::testing

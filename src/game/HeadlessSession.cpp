/*
 * Drives a whole game session without a window: the constructor prepares the launch options, the
 * world and its scripted input, and loads the first scene. Step then advances the world by a fixed
 * frame time, and snapshots read the result back through the session controller. The launch
 * options are shared by the whole process, so a session leaves its level choice behind when it
 * ends.
 */
#include "game/HeadlessSession.h"

#include "game/LaunchOptions.h"
#include "game/LevelController.h"
#include "platform/core/Input.h"
#include "platform/core/World.h"

#include <stdexcept>

namespace handoff {

SessionSnapshot ReadSession(const GameController* session) {
    SessionSnapshot s;
    if (!session) return s;
    s.levelNum = session->CycleLevelNum();
    s.state = session->State();
    s.coins = session->CoinsCount();
    if (LevelController* level = session->GetLevelController()) s.levelCoins = level->CoinsCollectedCount();
    // With 100 coins saved and 5 picked up, a level in play reads 105. After a saved win the total
    // is 105 already, and adding the 5 again would give 110.
    if (s.state != GameController::CycleState::Won) s.coins += s.levelCoins;
    return s;
}

HeadlessSession::HeadlessSession(Settings settings) : input(std::make_unique<engine::ScriptedInput>()) {
    // Set before the first Step, because the session controller reads the level when it starts. An
    // unset level also clears the override left by an earlier session.
    LaunchOptions::Current().levelOverride = settings.level;
    LaunchOptions::Current().saveProgress = true;
    engine::WorldSettings worldSettings;
    worldSettings.deterministicLoads = true;
    worldSettings.animateOnlyWhatIsRead = !settings.animateEverything;
    world = std::make_unique<engine::World>(worldSettings);
    for (int frame : settings.taps)
        input->Add({frame});
    world->SetInputSource(input.get());
    world->SetBuildList(settings.buildList);
    if (settings.buildList.empty() || !world->LoadScene(0))
        throw std::runtime_error("the first scene did not load; see the log");
}

HeadlessSession::~HeadlessSession() = default;

void HeadlessSession::Step(int frames) {
    for (int i = 0; i < frames; ++i)
        world->Step(kFrameSeconds);
}

void HeadlessSession::TapAt(int frame) {
    // At frame 10 a tap for 10 is dropped and one for 11 is kept.
    if (frame > world->FrameCount()) input->Add({frame});
}

int HeadlessSession::Frame() const {
    return world->FrameCount();
}

SessionSnapshot HeadlessSession::Snapshot() {
    return ReadSession(Session());
}

SessionSnapshot HeadlessSession::RunUntilEnded(int maxFrames) {
    SessionSnapshot s = Snapshot();
    // The limit counts from the session's start, not from this call: at frame 100 with a limit of
    // 120, at most 20 more frames run.
    while (!s.Ended() && Frame() < maxFrames) {
        Step();
        s = Snapshot();
    }
    return s;
}

// A failed lookup is not kept, so calls made before the controller exists simply search again
// later.
GameController* HeadlessSession::Session() {
    // The controller lives for the whole session once it is up; look it up once.
    if (!session) session = engine::Ref<GameController>(GameController::Find(*world));
    return session.Get();
}

LevelController* HeadlessSession::Level() {
    GameController* s = Session();
    return s ? s->GetLevelController() : nullptr;
}

} // namespace handoff

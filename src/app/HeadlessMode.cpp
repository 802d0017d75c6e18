#include "app/HeadlessMode.h"

#include "app/CommandLine.h"
#include "app/GameApp.h"
#include "app/HeadlessRun.h"
#include "game/GameController.h"
#include "game/HeadlessSession.h"
#include "platform/core/World.h"

#include <iostream>

namespace handoff {

RunSnapshot ToRunSnapshot(const SessionSnapshot& session, const GameController* controller) {
    RunSnapshot s;
    s.levelNum = session.levelNum;
    s.coins = session.coins;
    s.outcome = session.state == GameController::CycleState::Won    ? RunOutcome::Won
                : session.state == GameController::CycleState::Lost ? RunOutcome::Lost
                                                                    : RunOutcome::Running;
    s.saved = !controller || controller->ProgressSaved();
    return s;
}

int RunHeadlessMode(const CommandLine& options) {
    GameApp app(options);
    std::string error;
    if (!app.Start(error, true, true)) {
        std::cerr << "handoff: " << error << "\n";
        return 1;
    }
    engine::World& world = app.World();
    engine::Ref<GameController> session;
    HeadlessResult result = RunHeadless(world, options.maxFrames, [&] {
        if (!session) session = engine::Ref<GameController>(GameController::Find(world));
        return ToRunSnapshot(ReadSession(session.Get()), session.Get());
    });
    std::cout << FormatResultLine(result) << std::endl;
    // A win that is not in the store is no success.
    return result.snapshot.saved ? 0 : 1;
}

} // namespace handoff

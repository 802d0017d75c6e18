/*
 * Plays one game without a window and reports it as a single line and an exit status. The order is
 * fixed: the skin id is looked up, the app is started, the purchase is made, the frames run, and
 * the result is printed. RunHeadless does the stepping and calls back for a snapshot, which is
 * built here from the game's session. Status 2 stands for an unknown skin, 1 for a failed start,
 * price or save, and 0 for the rest, a lost level included.
 */
#include "app/HeadlessMode.h"

#include "app/CommandLine.h"
#include "app/GameApp.h"
#include "app/HeadlessRun.h"
#include "app/ProcessExit.h"
#include "game/GameController.h"
#include "game/HeadlessSession.h"
#include "game/SkinCatalogue.h"
#include "game/SkinPrices.h"
#include "game/SkinWardrobe.h"
#include "platform/Log.h"
#include "platform/core/Errors.h"
#include "platform/core/World.h"

#include <iostream>
#include <optional>

namespace handoff {
namespace {

// These words are part of the printed result line and match the list in the usage text. NotSaved
// leaves the switch for the shared return, so there is a return value on every path without a
// default case.
std::string OutcomeName(SkinWardrobe::Outcome outcome) {
    switch (outcome) {
    case SkinWardrobe::Outcome::Bought: return "bought";
    case SkinWardrobe::Outcome::AlreadyOwned: return "already_owned";
    case SkinWardrobe::Outcome::NotEnoughCoins: return "not_enough_coins";
    case SkinWardrobe::Outcome::NotSaved: break;
    }
    return "not_saved";
}

// Lists the catalogue's ids, separated by a comma and a space, for the error message about an
// unknown skin.
std::string SkinIds() {
    std::string ids;
    for (const Skin& skin : SkinCatalogue()) ids += (ids.empty() ? "" : ", ") + std::string(skin.id);
    return ids;
}

} // namespace

// Every field starts with a space because the text is appended straight to the result line. The
// worn and owned skins are read at the time of the call, so calling it after the run shows the
// effect of a purchase.
std::string FormatWardrobeFields(const std::optional<SkinWardrobe::Outcome>& purchase) {
    std::string fields;
    if (purchase) fields += " buy=" + OutcomeName(*purchase);
    fields += " ball=" + std::string(SkinWardrobe::Worn(SkinKind::Ball).id);
    fields += " kit=" + std::string(SkinWardrobe::Worn(SkinKind::Kit).id);
    std::string owned;
    for (const Skin& skin : SkinCatalogue())
        if (SkinWardrobe::IsOwned(skin)) owned += (owned.empty() ? "" : ",") + std::string(skin.id);
    return fields + " owned=" + owned;
}

// Any state other than Won or Lost counts as Running, which keeps the frame loop going. Without a
// controller `saved` is true, so a missing session is not reported as a failed save.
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
    const Skin* toBuy = nullptr;
    if (!options.buySkin.empty()) {
        // Looked up before the app starts, so a mistyped id ends the run before any folder, log or
        // store is opened.
        toBuy = FindSkin(options.buySkin);
        if (!toBuy) {
            std::cerr << "handoff: --buy: there is no skin '" << options.buySkin << "' (the skins: " << SkinIds()
                      << ")\n";
            return 2;
        }
    }
    GameApp app(options);
    std::string error;
    // The two flags ask for deterministic loads and tell the world that no frame will be drawn.
    if (!app.Start(error, true, true)) {
        std::cerr << "handoff: " << error << "\n";
        return 1;
    }
    std::optional<SkinWardrobe::Outcome> purchase;
    if (toBuy) {
        int price = 0;
        try {
            price = SkinPrice(*toBuy);
        } catch (const engine::ContentError& error) {
            std::cerr << "handoff: --buy: the price of " << toBuy->id << " cannot be worked out: " << error.what()
                      << "\n";
            return 1;
        }
        // The kill test waits for this line to cut the purchase short.
        engine::Log::Write("buying " + std::string(toBuy->id) + " for " + std::to_string(price));
        // The purchase is made after the start has opened the store and before the first frame. A
        // refused purchase does not stop the run; its outcome is printed with the result.
        purchase = SkinWardrobe::Buy(*toBuy, price).outcome;
    }
    engine::World& world = app.World();
    engine::Ref<GameController> session;
    HeadlessResult result = RunHeadless(world, options.maxFrames, [&] {
        // The lookup is repeated on each probe for as long as the reference is empty, then the
        // found controller is reused. Until then a null pointer is passed on.
        if (!session) session = engine::Ref<GameController>(GameController::Find(world));
        return ToRunSnapshot(ReadSession(session.Get()), session.Get());
    });
    std::cout << FormatResultLine(result) << FormatWardrobeFields(purchase) << std::endl;
    // A win or a purchase that is not in the store is no success.
    const bool purchaseSaved = purchase != SkinWardrobe::Outcome::NotSaved;
    // An empty `purchase` compares unequal to NotSaved, so a run without --buy passes that half of
    // the test.
    const int status = result.snapshot.saved && purchaseSaved ? 0 : 1;
    // Once the files are closed, what is left only frees memory that the process is about to give
    // back (the world object by object, the read caches): a release build ends here instead.
    if (MayExitWithoutTeardown()) {
        // Must come before the exit below, which skips the GameApp destructor that would otherwise
        // close these files.
        app.CloseFiles();
        ExitWithoutTeardown(status);
    }
    return status;
}

} // namespace handoff

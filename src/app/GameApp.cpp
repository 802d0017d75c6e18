#include "app/GameApp.h"

#include "app/AnalyticsWiring.h"
#include "app/SceneList.h"
#include "game/LaunchOptions.h"
#include "persistence/GameParams.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/Log.h"
#include "platform/core/World.h"
#include "platform/services/AnalyticsServices.h"
#include "platform/storage/DataDirectory.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"

#include <fstream>
#include <system_error>

namespace handoff {

GameApp::GameApp(CommandLine options) : options(std::move(options)) {}

GameApp::~GameApp() {
    // The world's components may still write preferences while they are torn down.
    world.reset();
    CloseFiles();
}

void GameApp::CloseFiles() {
    CloseAnalytics();
    engine::PlayerPrefs::Bind(nullptr);
    store.reset();
    engine::Log::SetFile({});
}

void GameApp::OpenLogFile() {
    std::error_code ec;
    std::filesystem::create_directories(folders.state, ec);
    const std::filesystem::path file = folders.state / "handoff.log";
    // The log itself opens its file quietly; try it first so that a failure is said.
    if (!ec && std::ofstream(file, std::ios::app).is_open()) {
        engine::Log::SetFile(file);
        logFile = file;
        return;
    }
    engine::Log::Write("Log: cannot write " + file.string() + (ec ? ": " + ec.message() : std::string()) +
                       "; the log goes to stderr only");
}

bool GameApp::Start(std::string& error, bool deterministic, bool drawsNothing) {
    try {
        folders = engine::ResolveUserFolders(options.dataDir);
    } catch (const std::exception& e) {
        error = std::string("cannot use the data directory: ") + e.what();
        return false;
    }
    OpenLogFile();

    // The game cannot start without a readable "config"; check it before anything is opened
    // for writing.
    std::string configError;
    if (!GameParams::CheckConfig(configError)) {
        error = "cannot start: " + configError;
        return false;
    }

    try {
        store = std::make_unique<engine::KeyValueStore>(folders.data / engine::KeyValueStore::DefaultFileName);
        // A level or coin total this game never writes is damage the file's own checks
        // cannot see: such a store is set aside like any damaged one.
        engine::PlayerPrefs::Bind(store.get());
        if (std::string damage = MyPlayerPrefs::DamageInSavedProgress(); !damage.empty())
            store->SetAsideAndStartFresh(damage);
    } catch (const std::exception& e) {
        engine::PlayerPrefs::Bind(nullptr);
        error = std::string("cannot open the save store: ") + e.what();
        return false;
    }
    // The analytics controller of the first scene starts the services' libraries as it is
    // created, so they must be open before the scene loads.
    // The player's "Share usage data" choice holds from the first record on (the library's
    // start-up reports the app's activation as the scene loads).
    OpenAnalytics(folders).SetSharingUsageData(MyPlayerPrefs::IsShareUsageDataOn());
    LaunchOptions::Current().levelOverride = options.level;
    LaunchOptions::Current().saveProgress = options.SavesProgress();
    if (!options.SavesProgress())
        engine::Log::Write("Practice run from level " + std::to_string(*options.level) +
                           ": the saved progress is left as it is (add --save to keep this run's)");

    engine::WorldSettings settings;
    settings.deterministicLoads = deterministic;
    settings.animateOnlyWhatIsRead = drawsNothing;
    world = std::make_unique<engine::World>(settings);
    for (int frame : options.taps) taps.Add({frame});
    world->SetInputSource(&taps);
    world->SetBuildList(BuildScenes());
    if (!world->LoadScene(0)) {
        error = "cannot start: the first scene (" + BuildScenes()[0] + ") did not load; see the log above";
        return false;
    }
    return true;
}

} // namespace handoff

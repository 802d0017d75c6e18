// The browser entry: the same GameApp, window, input and renderer as the desktop's windowed
// mode, driven by the browser's frame callback instead of a loop of our own. The save folder
// (/save, kept in IndexedDB) has been read in before main() runs.
#include "app/AnalyticsWiring.h"
#include "app/CommandLine.h"
#include "app/GameApp.h"
#include "app/HeadlessMode.h"
#include "game/GameController.h"
#include "game/HeadlessSession.h"
#include "platform/Log.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SdlAudioDevice.h"
#include "platform/audio/Sound.h"
#include "platform/core/World.h"
#include "platform/haptics/Haptics.h"
#include "platform/haptics/web/BrowserVibration.h"
#include "platform/render/Renderer.h"
#include "platform/resources/Resources.h"
#include "platform/services/AnalyticsOutboxWriter.h"
#include "platform/services/AnalyticsServices.h"
#include "platform/storage/web/BrowserStorage.h"
#include "platform/window/SdlEventPump.h"
#include "platform/window/SdlWindow.h"
#include "platform/window/web/BrowserFrameLoop.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Toggle.h"
#include "ui/MainUI.h"
#include "ui/SettingsWindow.h"

#include <emscripten.h>

#include <iostream>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace handoff;

namespace {

// Everything lives as long as the page: main() returns while the browser goes on calling frames.
struct Page {
    std::unique_ptr<engine::SdlWindow> window;
    std::unique_ptr<GameApp> app;
    std::unique_ptr<engine::SdlEventPump> events;
    std::unique_ptr<engine::BrowserFrameLoop> loop;
    engine::Mixer mixer;
    std::unique_ptr<engine::SdlAudioDevice> speaker;
    engine::BrowserVibration vibration;
    engine::Ref<GameController> session;
    std::string state;
    bool stopAtEnd = false; // the stepped clock stops when the level is won or lost
};

Page& ThePage() {
    static Page page;
    return page;
}

// The page's address may ask for test modes: "clock=stepped" (exactly 1/60 s a frame, frames
// only as granted) and "time-frames" (each frame timed up to glFinish).
EM_JS(int, PageParameterSet, (const char* name, const char* value), {
    if (typeof location === 'undefined') return 0;
    var found = new URLSearchParams(location.search).get(UTF8ToString(name));
    return found !== null && (!value || found === UTF8ToString(value)) ? 1 : 0;
});

} // namespace

// The page's and the tests' view of the game.
extern "C" {

// "level=N outcome=won|lost|running coins=C frames=F", the headless result line, with F the
// world frames stepped so far.
EMSCRIPTEN_KEEPALIVE const char* handoff_state() {
    Page& page = ThePage();
    if (!page.app) return "";
    engine::World& world = page.app->World();
    if (!page.session) page.session = engine::Ref<GameController>(GameController::Find(world));
    HeadlessResult result;
    result.snapshot = ToRunSnapshot(ReadSession(page.session.Get()), page.session.Get());
    result.frames = world.FrameCount();
    page.state = FormatResultLine(result);
    return page.state.c_str();
}

EMSCRIPTEN_KEEPALIVE void handoff_grant_frames(int frames) {
    if (ThePage().loop) ThePage().loop->GrantFrames(frames);
}

// Grants up to `frames` frames and takes back those left when the level is won or lost.
EMSCRIPTEN_KEEPALIVE void handoff_grant_frames_to_end(int frames) {
    Page& page = ThePage();
    if (!page.loop) return;
    page.stopAtEnd = true;
    page.loop->GrantFrames(frames);
}

EMSCRIPTEN_KEEPALIVE int handoff_frame() { return ThePage().app ? ThePage().app->World().FrameCount() : -1; }

EMSCRIPTEN_KEEPALIVE double handoff_median_frame_ms() { return ThePage().loop ? ThePage().loop->MedianFrameMs() : 0.0; }

// Where a player taps to press a control, for the tests' pointer: "x,y", the centre of the
// control as laid out now in drawing-buffer pixels from the top left, or "" while it is not
// shown. `name`: "settings" (the HUD's gear), "vibration" (the settings window's switch),
// "close" (the settings window's close button).
EMSCRIPTEN_KEEPALIVE const char* handoff_control_point(const char* name) {
    Page& page = ThePage();
    page.state.clear();
    if (!page.app) return "";
    GameController* controller = GameController::Find(page.app->World());
    MainUI* ui = controller ? controller->GetMainUI() : nullptr;
    if (!ui) return "";
    const engine::Component* control = nullptr;
    SettingsWindow* settings = ui->settingsWindow.Get();
    if (std::strcmp(name, "settings") == 0) control = ui->settingsButton.Get();
    else if (std::strcmp(name, "vibration") == 0 && settings) control = settings->vibrationToggle.Get();
    else if (std::strcmp(name, "close") == 0 && settings && !settings->GetCloseButtons().empty())
        control = settings->GetCloseButtons().front().Get();
    if (!control || !control->GetGameObject().ActiveInHierarchy()) return "";
    const engine::RectTransform* rect = control->GetComponent<engine::RectTransform>();
    if (!rect) return "";
    const glm::vec2 centre = rect->ScreenRect().Center();
    char text[64];
    std::snprintf(text, sizeof text, "%.1f,%.1f", centre.x, page.window->DrawableHeight() - centre.y);
    page.state = text;
    return page.state.c_str();
}

EMSCRIPTEN_KEEPALIVE int handoff_paused() { return ThePage().loop && ThePage().loop->Paused() ? 1 : 0; }

} // extern "C"

int main() {
    Page& page = ThePage();
    engine::Resources::SetRoot("/assets");
    CommandLine options;
    options.dataDir = engine::BrowserStorage::SaveFolder;

    // The window comes first: the renderer of the world needs its GL context.
    try {
        page.window = std::make_unique<engine::SdlWindow>(engine::SdlWindow::Settings{});
    } catch (const std::exception& e) {
        std::cerr << "handoff: " << e.what() << "\n";
        return 1;
    }
    page.app = std::make_unique<GameApp>(options);
    std::string error;
    if (!page.app->Start(error, false)) {
        std::cerr << "handoff: " << error << "\n";
        return 1;
    }
    if (const std::string problem = engine::BrowserStorage::StartupProblem(); !problem.empty())
        engine::Log::Write("The browser's storage could not be read (" + problem +
                           "); the game starts with a fresh store and saves only for this visit");
    engine::World& world = page.app->World();
    page.events = std::make_unique<engine::SdlEventPump>(page.window->NativeHandle());
    world.SetInputSource(page.events.get());

    engine::BrowserFrameLoop::Settings settings;
    settings.steppedClock = PageParameterSet("clock", "stepped") != 0;
    settings.timeFrames = PageParameterSet("time-frames", nullptr) != 0;
    page.loop = std::make_unique<engine::BrowserFrameLoop>(world, *page.window, *page.events, settings);
    // Sound: the browser lets it start only at the player's first tap (the page's
    // autoResumeAudioContext resumes SDL's audio context then).
    try {
        page.speaker = std::make_unique<engine::SdlAudioDevice>(page.mixer);
        world.Service<engine::Sound>().Attach(&page.mixer);
    } catch (const std::exception& e) {
        engine::Log::Write(std::string("playing without sound: ") + e.what());
    }
    world.Service<engine::Haptics>().Attach(&page.vibration);
    page.loop->SetPauseHook([&page] {
        if (page.speaker) page.speaker->SetPaused(true);
        CommitAnalytics();
    });
    page.loop->SetResumeHook([&page] {
        if (page.speaker) page.speaker->SetPaused(false);
    });

    page.loop->Start([&page] {
        // No threads here: the analytics outbox is written and uploaded from the frame.
        if (engine::AnalyticsServices* services = engine::AnalyticsServices::Current())
            if (engine::AnalyticsOutboxWriter* writer = services->Writer()) writer->Pump();
        if (!page.stopAtEnd) return;
        if (!page.session) page.session = engine::Ref<GameController>(GameController::Find(page.app->World()));
        if (ToRunSnapshot(ReadSession(page.session.Get()), page.session.Get()).outcome == RunOutcome::Running) return;
        page.stopAtEnd = false;
        page.loop->CancelGrantedFrames();
    });
    return 0;
}

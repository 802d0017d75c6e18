// The game binary in its window on the virtual display, played with real clicks: lost three
// times in a row, each defeat answered by a click on "Try again", each answer restarting the
// level (the second defeat once locked the game: its button ignored every click); and the
// game, its sound included, standing still while another window has the focus; and the shop
// bought from and worn with clicks on two showings.
#include "game/SkinCatalogue.h"
#include "game/SkinPrices.h"
#include "game/SkinWardrobe.h"
#include "persistence/CurrencyType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/core/GameObject.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "platform/resources/TreeBuilder.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"
#include "render/support/VirtualDisplay.h"
#include "render/support/XPointer.h"
#include "support/HeadlessWorld.h"
#include "support/TempDirectory.h"
#include "ui/MainUI.h"
#include "ui/ShopTile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace render_testing;

namespace {

// The game in a child process, stopped (and reaped) with the test.
class GameProcess {
public:
    GameProcess(const std::filesystem::path& home, const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        pid = fork();
        if (pid != 0) return;
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(HANDOFF_BINARY)};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(HANDOFF_BINARY, argv.data());
        _exit(127);
    }
    ~GameProcess() {
        if (pid <= 0) return;
        kill(pid, SIGTERM); // SDL turns it into a quit request
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

private:
    pid_t pid = -1;
};

// How many lines of the game's log, wherever under `home` it is written, equal `line`.
int CountLogLines(const std::filesystem::path& home, const std::string& line) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home, error)) {
        if (entry.path().filename() != "handoff.log") continue;
        std::ifstream in(entry.path());
        std::string text;
        while (std::getline(in, text))
            count += text == line || text.ends_with(" " + line);
    }
    return count;
}

bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// Where "Try again" is on a screen of `width` x `height` pixels, from the top-left corner: its
// centre, and a point on its blue face beside the label. Laid out by the shipped HUD itself.
struct ButtonOnScreen {
    glm::vec2 centre{-1.0f}, face{-1.0f};
};
ButtonOnScreen TryAgainOnScreen(int width, int height) {
    testing_support::HeadlessWorld world;
    engine::UiSystem::Current().SetScreenSize({static_cast<float>(width), static_cast<float>(height)});
    engine::GameObject* root = engine::Instantiate("Prefabs/UI/MainUI");
    if (!root) return {};
    handoff::MainUI& hud = *root->GetComponent<handoff::MainUI>();
    world.Step();
    hud.Init();
    hud.ShowDefeatWindow(handoff::DefeatWindow::Args([] {}));
    world.Step(30);
    const engine::UiRect r = hud.defeatWindow->restartBtn->GetComponent<engine::RectTransform>()->ScreenRect();
    const auto fromTop = [height](glm::vec2 p) { return glm::vec2(p.x, static_cast<float>(height) - p.y); };
    return {fromTop(r.Center()), fromTop({r.min.x + 0.1f * r.Width(), r.Center().y})};
}

// True when `rgb` is the button's blue (#2196F3), give or take its shading.
bool IsButtonBlue(const std::array<int, 3>& rgb) {
    return std::abs(rgb[0] - 0x21) < 50 && std::abs(rgb[1] - 0x96) < 50 && std::abs(rgb[2] - 0xF3) < 50;
}

TEST(WindowedSessionTests, ThreeDefeatsInARowEachRestartedByAClickOnTryAgain) {
    if (!VirtualDisplay::Ensure()) GTEST_SKIP() << VirtualDisplay::Reason();
    handoff::testing::TempDirectory home;
    // Level 2 is lost by a single tap at any time: the holder runs into a defender.
    GameProcess game(home.Path(), {"--level", "2", "--data-dir", (home.Path() / "save").string()});
    XPointer pointer;
    ASSERT_TRUE(pointer.FindWindow("Handoff", 60.0)) << "the game's window did not appear";
    const ButtonOnScreen tryAgain = TryAgainOnScreen(pointer.Width(), pointer.Height());
    ASSERT_GT(tryAgain.centre.x, 0.0f);

    const std::string levelSetUp = "GetLevelPref 2";
    for (int defeat = 1; defeat <= 3; ++defeat) {
        SCOPED_TRACE("defeat " + std::to_string(defeat));
        ASSERT_TRUE(WaitFor([&] { return CountLogLines(home.Path(), levelSetUp) == defeat; }, 60.0))
            << "the level was not set up";
        // A moment for any closing window to go, then the tap that starts the run.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        pointer.ClickAt(pointer.Width() / 2, pointer.Height() / 3);
        ASSERT_TRUE(WaitFor([&] { return CountLogLines(home.Path(), "onFail") == defeat; }, 60.0))
            << "the level was not lost";
        // As a player does: waits until the button is there (the knock-down plays first, then
        // the window opens), then clicks it once.
        ASSERT_TRUE(WaitFor([&] {
            return IsButtonBlue(pointer.ColourAt(static_cast<int>(tryAgain.face.x), static_cast<int>(tryAgain.face.y)));
        }, 30.0)) << "the defeat window did not show its button";
        std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the rest of its opening
        pointer.ClickAt(static_cast<int>(tryAgain.centre.x), static_cast<int>(tryAgain.centre.y));
        ASSERT_TRUE(WaitFor([&] { return CountLogLines(home.Path(), levelSetUp) == defeat + 1; }, 30.0))
            << "the click on \"Try again\" did not restart the level";
    }
}

// The samples SDL's "disk" audio driver has written to `file` so far (mono 32-bit floats).
std::vector<float> AudioWritten(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

size_t AudioWrittenCount(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<size_t>(size) / sizeof(float);
}

bool AnySound(const std::vector<float>& samples, size_t from, size_t to) {
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        if (samples[i] != 0.0f) return true;
    return false;
}

// Another window takes the focus twice. Right after the tap that starts the run: the game
// stands still (the runner would reach the defender 1.7 s of play later, and does only once the
// focus is back). While the defeat's tune plays: the sound device stops too, its output silent
// for the whole pause although the tune had most of its 0.9 s to go, and it goes on after.
TEST(WindowedSessionTests, LosingTheFocusPausesTheGameAndItsSoundUntilTheFocusIsBack) {
    if (!VirtualDisplay::Ensure()) GTEST_SKIP() << VirtualDisplay::Reason();
    handoff::testing::TempDirectory home;
    const std::filesystem::path audio = home.Path() / "audio.raw";
    GameProcess game(home.Path(), {"--level", "2", "--data-dir", (home.Path() / "save").string()},
                     {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio.string()}});
    XPointer pointer;
    ASSERT_TRUE(pointer.FindWindow("Handoff", 60.0)) << "the game's window did not appear";
    pointer.FocusWindow();
    const ButtonOnScreen tryAgain = TryAgainOnScreen(pointer.Width(), pointer.Height());
    ASSERT_GT(tryAgain.centre.x, 0.0f);
    ASSERT_TRUE(WaitFor([&] { return CountLogLines(home.Path(), "GetLevelPref 2") == 1; }, 60.0));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));

    pointer.ClickAt(pointer.Width() / 2, pointer.Height() / 3);
    ASSERT_TRUE(pointer.FocusElsewhere());
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_EQ(CountLogLines(home.Path(), "onFail"), 0) << "the run went on without the focus";
    pointer.FocusWindow();
    ASSERT_TRUE(WaitFor([&] { return CountLogLines(home.Path(), "onFail") == 1; }, 60.0))
        << "the run did not go on with the focus back";

    const auto buttonShown = [&] {
        return IsButtonBlue(pointer.ColourAt(static_cast<int>(tryAgain.face.x), static_cast<int>(tryAgain.face.y)));
    };
    ASSERT_TRUE(WaitFor(buttonShown, 30.0)) << "the defeat window did not open";
    ASSERT_TRUE(pointer.FocusElsewhere());
    const size_t pausedFrom = AudioWrittenCount(audio);
    // SDL reports the focus lost a moment (0.2 s) after the server moved it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const size_t silentFrom = AudioWrittenCount(audio);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const size_t silentTo = AudioWrittenCount(audio);
    pointer.FocusWindow();
    // A second and a half of output after the pause: the window stands idle, so the only sound
    // in it is the rest of the tune, which a device that had played on would have used up.
    ASSERT_TRUE(WaitFor([&] { return AudioWrittenCount(audio) > silentTo + 72000; }, 20.0));
    const std::vector<float> samples = AudioWritten(audio);
    EXPECT_TRUE(AnySound(samples, 0, pausedFrom)) << "the game played nothing before the pause";
    EXPECT_FALSE(AnySound(samples, silentFrom, silentTo)) << "sound went on while the game was paused";
    EXPECT_TRUE(AnySound(samples, silentTo, samples.size())) << "the tune did not go on where it stood";

    // And the game answers a click again.
    pointer.ClickAt(static_cast<int>(tryAgain.centre.x), static_cast<int>(tryAgain.centre.y));
    EXPECT_TRUE(WaitFor([&] { return CountLogLines(home.Path(), "GetLevelPref 2") == 2; }, 30.0))
        << "the click on \"Try again\" did not restart the level after the pause";
}

// Where the shop's buttons are on a screen of `width` x `height` pixels, from the top-left
// corner, laid out by the shipped HUD: the HUD's shop button, a point on the shown tab's face,
// the tiles of the free ball and of `forSale`, the buy button (shown once `forSale` is chosen)
// and "Done".
struct ShopOnScreen {
    glm::vec2 shopButton{-1.0f}, tabFace{-1.0f}, freeTile{-1.0f}, saleTile{-1.0f}, buy{-1.0f}, done{-1.0f};
};
ShopOnScreen ShopButtonsOnScreen(int width, int height, const handoff::Skin& forSale) {
    testing_support::HeadlessWorld world;
    handoff::testing::TempDirectory data;
    engine::KeyValueStore store(data.Path() / engine::KeyValueStore::DefaultFileName);
    engine::PlayerPrefs::Bind(&store);
    handoff::MyPlayerPrefs::SetCurrencyCount(handoff::CurrencyType::Coins, handoff::SkinPrice(forSale));
    engine::UiSystem::Current().SetScreenSize({static_cast<float>(width), static_cast<float>(height)});
    ShopOnScreen at;
    if (engine::GameObject* root = engine::Instantiate("Prefabs/UI/MainUI")) {
        handoff::MainUI& hud = *root->GetComponent<handoff::MainUI>();
        world.Step();
        hud.Init();
        hud.SetLevelSceneUiActive(true);
        hud.SetShopButtonShown(true);
        const auto fromTop = [height](glm::vec2 p) { return glm::vec2(p.x, static_cast<float>(height) - p.y); };
        const auto centre = [&](const engine::Component& c) {
            return fromTop(c.GetComponent<engine::RectTransform>()->ScreenRect().Center());
        };
        at.shopButton = centre(*hud.shopButton);
        hud.ShowShopWindow();
        world.Step(30);
        handoff::ShopWindow& shop = *hud.shopWindow;
        const engine::UiRect tab = shop.ballsTab->GetComponent<engine::RectTransform>()->ScreenRect();
        at.tabFace = fromTop({tab.min.x + 0.1f * tab.Width(), tab.Center().y});
        at.freeTile = centre(*shop.TileOf(handoff::DefaultSkin(handoff::SkinKind::Ball).id));
        at.saleTile = centre(*shop.TileOf(forSale.id));
        at.done = centre(*shop.GetCloseButtons().front());
        engine::UiSystem::PressButton(forSale.id);
        world.Step();
        at.buy = centre(*shop.buyButton);
    }
    engine::PlayerPrefs::Bind(nullptr);
    return at;
}

// The shop in the game's window, reached with real clicks before the first tap of a level, on
// two showings: a ball bought with every coin, then the free ball worn again; the store the game
// leaves behind holds both.
TEST(WindowedSessionTests, TheShopBuysAndWearsThroughClicksOnTwoShowings) {
    if (!VirtualDisplay::Ensure()) GTEST_SKIP() << VirtualDisplay::Reason();
    handoff::testing::TempDirectory home;
    const std::filesystem::path save = home.Path() / "save";
    std::filesystem::create_directories(save);
    const handoff::Skin& sunny = *handoff::FindSkin("ball.sunny");
    const auto withStore = [&](const std::function<void()>& work) {
        engine::KeyValueStore store(save / engine::KeyValueStore::DefaultFileName);
        engine::PlayerPrefs::Bind(&store);
        work();
        engine::PlayerPrefs::Bind(nullptr);
    };
    withStore([&] { handoff::MyPlayerPrefs::SetCurrencyCount(handoff::CurrencyType::Coins, handoff::SkinPrice(sunny)); });
    {
        GameProcess game(home.Path(), {"--data-dir", save.string()});
        XPointer pointer;
        ASSERT_TRUE(pointer.FindWindow("Handoff", 60.0)) << "the game's window did not appear";
        const ShopOnScreen shop = ShopButtonsOnScreen(pointer.Width(), pointer.Height(), sunny);
        ASSERT_GT(shop.buy.x, 0.0f);
        ASSERT_TRUE(WaitFor([&] { return CountLogLines(home.Path(), "GetLevelPref 1") == 1; }, 60.0))
            << "the level was not set up";
        const auto click = [&](glm::vec2 p) {
            pointer.ClickAt(static_cast<int>(p.x), static_cast<int>(p.y));
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        };
        for (int showing = 1; showing <= 2; ++showing) {
            SCOPED_TRACE("showing " + std::to_string(showing));
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            click(shop.shopButton);
            ASSERT_TRUE(WaitFor([&] {
                return IsButtonBlue(pointer.ColourAt(static_cast<int>(shop.tabFace.x), static_cast<int>(shop.tabFace.y)));
            }, 30.0)) << "the shop did not open";
            std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the rest of its opening
            if (showing == 1) {
                click(shop.saleTile);
                click(shop.buy);
            } else {
                click(shop.freeTile);
            }
            click(shop.done);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    } // the game quits
    withStore([&] {
        EXPECT_EQ(handoff::MyPlayerPrefs::GetCurrencyCount(handoff::CurrencyType::Coins), 0);
        EXPECT_TRUE(handoff::SkinWardrobe::IsOwned(sunny));
        EXPECT_EQ(&handoff::SkinWardrobe::Worn(handoff::SkinKind::Ball), &handoff::DefaultSkin(handoff::SkinKind::Ball));
    });
}

} // namespace

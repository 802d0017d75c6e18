// Damaged and wrong files met by the real binary, run against a temporary data directory and a
// copy of the assets folder (HANDOFF_ASSETS_DIR): every case ends in a clear message naming the
// file (and the field), the process ends on its own instead of by a signal, and the save store is
// left as it was: untouched when the assets are at fault, kept aside byte for byte when it is
// the store itself that is damaged.
#include "persistence/CurrencyType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/PlayerPrefs.h"
#include "support/FileBytes.h"
#include "support/ShellRun.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using handoff::testing::OneLineHolds;
using handoff::testing::RunShell;
using handoff::testing::ShellRun;
using handoff::testing::TempDirectory;

ShellRun RunGame(const std::string& arguments, const fs::path& dataDir, const fs::path& assetsDir) {
    return RunShell("HANDOFF_ASSETS_DIR='" + assetsDir.string() + "' '" + HANDOFF_BINARY + "' " + arguments +
                    " --data-dir '" + dataDir.string() + "'");
}

// Writes the progress the way the game does, through the preference store.
void SaveProgress(const fs::path& dataDir, int level, int coins) {
    engine::KeyValueStore store(dataDir / engine::KeyValueStore::DefaultFileName);
    engine::PlayerPrefs::Bind(&store);
    handoff::MyPlayerPrefs::SetCurrentLevelNum(level);
    handoff::MyPlayerPrefs::SetCurrencyCount(handoff::CurrencyType::Coins, coins);
    engine::PlayerPrefs::Bind(nullptr);
}

void EditJson(const fs::path& file, const std::function<void(nlohmann::json&)>& edit) {
    nlohmann::json doc = nlohmann::json::parse(testing_support::ReadFileBytes(file));
    edit(doc);
    testing_support::WriteFileBytes(file, doc.dump(1));
}

nlohmann::json& ChildNamed(nlohmann::json& node, const std::string& name) {
    for (auto& child : node["children"])
        if (child.value("name", "") == name) return child;
    throw std::runtime_error("no child " + name);
}

class DamagedFilesTests : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(HANDOFF_SOURCE_ASSETS_DIR, assets.Path(), fs::copy_options::recursive);
        store = data.Path() / engine::KeyValueStore::DefaultFileName;
    }
    fs::path Asset(const std::string& relative) const { return assets.Path() / relative; }

    TempDirectory data;
    TempDirectory assets;
    fs::path store;
};

// The control case of the table below: the shipped assets and a fresh store start and play
// without an error line (a second singleton in the first scene once raised one at every start).
TEST_F(DamagedFilesTests, TheShippedAssetsStartWithoutAnError) {
    ShellRun run = RunGame("--headless --frames 120", data.Path(), assets.Path());
    EXPECT_TRUE(run.exitedNormally) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("level=1 ", 0), 0u) << run.out;
    for (const char* fragment :
         {"Exception in", "load failed", "Instantiate failed", "is not a usable store"})
        EXPECT_EQ(run.err.find(fragment), std::string::npos) << fragment << " in\n" << run.err;
}

TEST_F(DamagedFilesTests, ADamagedStoreIsSetAsideWholeAndAFreshOneStarted) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
        const char* reason; // SQLite's word for it, in the log line
    };
    const Case cases[] = {
        {"cut in half", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }, "malformed"},
        {"zeroed", [](const fs::path& f) { testing_support::WriteFileBytes(f, std::string(fs::file_size(f), '\0')); },
         "not a database"},
        {"a text file", [](const fs::path& f) { testing_support::WriteFileBytes(f, "level=99 coins=99\n"); }, "not a database"},
        {"another program's database",
         [](const fs::path& f) {
             fs::remove(f);
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('hello');", nullptr,
                          nullptr, nullptr);
             sqlite3_close(db);
         },
         "is not this game's"},
        {"this game's store from a later version",
         [](const fs::path& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             sqlite3_exec(db, "PRAGMA user_version = 99;", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "schema version 99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        const fs::path file = dir.Path() / engine::KeyValueStore::DefaultFileName;
        SaveProgress(dir.Path(), 3, 42);
        c.damage(file);
        const std::string damaged = testing_support::ReadFileBytes(file);

        ShellRun run = RunGame("--headless --frames 1", dir.Path(), assets.Path());
        EXPECT_TRUE(run.exitedNormally) << "killed by a signal:\n" << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("'" + file.string() + "' is not a usable store"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        // A fresh store: the first level, no coins.
        EXPECT_EQ(run.out.rfind("level=1 outcome=running coins=0 ", 0), 0u) << run.out;
        int kept = 0;
        for (const auto& entry : fs::directory_iterator(dir.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("prefs.sqlite.damaged-", 0) != 0 || name.ends_with("-wal") ||
                name.ends_with("-shm"))
                continue;
            ++kept;
            EXPECT_EQ(testing_support::ReadFileBytes(entry.path()), damaged) << name << " is not the damaged file as it was";
        }
        EXPECT_EQ(kept, 1);
    }
}

TEST_F(DamagedFilesTests, BrokenAssetsAreNamedAndTheStoreIsLeftAsItWas) {
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string arguments;
        std::vector<std::string> expected; // together in one line of the log (or of the level check's table)
        int exitCode;
    };
    const std::string level1 = Asset("Levels/1.json").string();
    const Case cases[] = {
        {"no config",
         [&] { fs::remove(Asset("config.json")); },
         "--headless --frames 120",
         {"resource \"config\""},
         1},
        {"config that is not JSON",
         [&] { testing_support::WriteFileBytes(Asset("config.json"), "{\"version\": "); },
         "--headless --frames 120",
         {Asset("config.json").string(), "not valid JSON at byte"},
         1},
        // Found by the fuzzer: this used to end the process with an uncaught exception.
        {"config with a number no double holds",
         [&] { testing_support::WriteFileBytes(Asset("config.json"), "{\"version\": 1e999}"); },
         "--headless --frames 120",
         {Asset("config.json").string(), "number overflow"},
         1},
        // Found by the fuzzer: this used to crash in the level's per-frame work (its culling pass
        // runs on every 100th frame, hence 120 frames in every case).
        {"a template with a number no double holds",
         [&] {
             std::string text = testing_support::ReadFileBytes(level1);
             text.replace(text.find("\"position\": ["), 13, "\"position\": [1e999, ");
             testing_support::WriteFileBytes(level1, text);
         },
         "--headless --frames 120",
         {level1, "number overflow"},
         0},
        {"a template whose root component type is not a text",
         [&] { EditJson(level1, [](nlohmann::json& d) { d["components"][0]["type"] = 7; }); },
         "--headless --frames 120",
         {level1, "expected a LevelInstancesLocator on the root"},
         0},
        {"a template without its ball",
         [&] {
             EditJson(level1, [](nlohmann::json& d) {
                 auto& children = d["children"];
                 for (auto it = children.begin(); it != children.end(); ++it)
                     if (it->value("name", "") == "Ball") {
                         children.erase(it);
                         break;
                     }
             });
         },
         "--headless --frames 120",
         {level1, "field 'objectToFollow': no object at path 'Ball'"},
         0},
        {"a level with no heroes",
         [&] {
             EditJson(level1, [](nlohmann::json& d) { ChildNamed(d, "Heroes")["children"] = nlohmann::json::array(); });
         },
         "--headless --frames 120",
         {level1, "object 'Level1'", "a level needs at least one hero"},
         0},
        {"a level that instances itself",
         [&] {
             EditJson(level1, [](nlohmann::json& d) {
                 d["children"].push_back({{"name", "Again"}, {"template", "Levels/1"}});
             });
         },
         "--headless --frames 120",
         {level1, "object 'Again'", "\"Levels/1\" instances itself (Levels/1 -> Levels/1)"},
         0},
        {"a template with a broken reference",
         [&] {
             EditJson(level1,
                      [](nlohmann::json& d) { d["components"][0]["fields"]["camera"]["ref"] = "NoSuchRig"; });
         },
         "--headless --frames 120",
         {level1, "field 'camera': no object at path 'NoSuchRig'"},
         0},
        {"a prefab with an unknown component type",
         [&] {
             std::string text = testing_support::ReadFileBytes(Asset("Prefabs/Coin.json"));
             text.replace(text.find("\"CoinBehaviour\""), 15, "\"CoinBehavior\"");
             testing_support::WriteFileBytes(Asset("Prefabs/Coin.json"), text);
         },
         "--headless --frames 120",
         {Asset("Prefabs/Coin.json").string(), "unknown component type 'CoinBehavior'"},
         0},
        {"a missing glTF model",
         [&] { fs::remove(Asset("Models/Hero.gltf")); },
         "--headless --frames 120",
         {"resource \"Models/Hero.gltf\": not found"},
         0},
        {"a glTF model cut short",
         [&] { fs::resize_file(Asset("Models/Hero.gltf"), fs::file_size(Asset("Models/Hero.gltf")) / 3); },
         "--headless --frames 120",
         {Asset("Models/Hero.gltf").string(), "not a readable glTF 2.0 file"},
         0},
        // Only the level check judges the roster; the other templates are removed so that the
        // bot does not play them, and the check fails for them as well.
        {"a template with one hero",
         [&] {
             EditJson(level1, [](nlohmann::json& d) {
                 auto& heroes = ChildNamed(d, "Heroes")["children"];
                 heroes.erase(heroes.begin() + 1, heroes.end());
             });
             for (int n = 2; n <= 10; ++n)
                 fs::remove(Asset("Levels/" + std::to_string(n) + ".json"));
         },
         "--check-levels",
         {"fewer than two heroes"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(assets.Path());
        fs::copy(HANDOFF_SOURCE_ASSETS_DIR, assets.Path(), fs::copy_options::recursive);
        SaveProgress(data.Path(), 1, 42);
        const std::string saved = testing_support::ReadFileBytes(store);
        c.damage();

        ShellRun run = RunGame(c.arguments, data.Path(), assets.Path());
        EXPECT_TRUE(run.exitedNormally) << "killed by a signal:\n" << run.err;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_TRUE(OneLineHolds(run.err + run.out, c.expected)) << "no line with every fragment in\n"
                                                                 << run.err << run.out;
        EXPECT_EQ(testing_support::ReadFileBytes(store), saved) << "the save store changed";
    }
}

} // namespace

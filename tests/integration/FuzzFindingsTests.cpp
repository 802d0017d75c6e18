// What the fuzzers found, and the traps they were aimed at, replayed through the game's own
// loaders: every input is refused with a message naming the file (and the field), and nothing
// throws past the loader or overflows the stack. The inputs the fuzzers saved are kept in
// fuzz/regressions/ and replayed here as well.
#include "persistence/GameParams.h"
#include "platform/Log.h"
#include "platform/anim/AnimatorController.h"
#include "platform/anim/GltfAnimations.h"
#include "platform/core/World.h"
#include "platform/render/ModelAsset.h"
#include "platform/resources/Resources.h"
#include "platform/resources/TreeBuilder.h"
#include "support/FileBytes.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace handoff {
// Forgets the parsed "config" between cases, as a fresh start would.
class GameParamsTestAccess {
public:
    static void Forget() { GameParams::instance.reset(); }
};
} // namespace handoff

namespace {

using handoff::testing::TempDirectory;

const std::filesystem::path kRegressions =
    std::filesystem::path(HANDOFF_SOURCE_ASSETS_DIR).parent_path() / "fuzz" / "regressions";

std::string Nested(int depth, const std::string& inner = "") {
    return std::string(static_cast<size_t>(depth), '[') + inner +
           std::string(static_cast<size_t>(depth), ']');
}

// An assets folder of its own inside a temporary directory, with a file one level above it
// that no model may read.
class FuzzFindingsTests : public ::testing::Test {
protected:
    void SetUp() override {
        previousRoot = engine::Resources::Root();
        root = top.Path() / "assets";
        std::filesystem::create_directories(root / "Models");
        engine::Resources::SetRoot(root);
        Clear();
        // 12 bytes, the length the models below give their buffer, so only its path can refuse it.
        std::ofstream(top.Path() / "secret.bin", std::ios::binary) << "secret bytes";
    }
    void TearDown() override {
        Clear();
        handoff::GameParamsTestAccess::Forget();
        engine::Resources::SetRoot(previousRoot);
    }
    static void Clear() {
        engine::Resources::ClearCache();
        engine::ModelAsset::ClearCache();
        engine::AnimatorController::ClearCache();
    }
    std::filesystem::path Write(const std::string& relative, const std::string& bytes) {
        std::filesystem::path file = root / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return file;
    }
    // Feeds `bytes` to the loader that the fuzz target of `kind` (its corpus folder) drives:
    // nothing may throw past it.
    void Replay(const std::string& kind, const std::string& bytes);

    TempDirectory top;
    std::filesystem::path root;
    std::filesystem::path previousRoot;
};

// A glTF whose one mesh reads accessor 0 as positions and whose one clip reads accessor 1 as
// key times and accessor 0 as values, so that both loaders reach every accessor and buffer.
std::string Gltf(const std::string& bufferUri, const std::string& positionAccessor,
                 const std::string& timeAccessor, const std::string& extras = "{}", int viewLength = 12) {
    return R"({"asset": {"version": "2.0"}, "extras": )" + extras + R"(,
  "buffers": [{"uri": ")" +
           bufferUri + R"(", "byteLength": 12}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" +
           std::to_string(viewLength) + R"(}],
  "accessors": [)" +
           positionAccessor + ", " + timeAccessor + R"(],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
  "nodes": [{"name": "Body", "mesh": 0}],
  "animations": [{"name": "Move", "samplers": [{"input": 1, "output": 0}],
                  "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}]}],
  "scenes": [{"nodes": [0]}], "scene": 0})";
}

const std::string kPositions = R"({"bufferView": 0, "componentType": 5126, "count": 1, "type": "VEC3"})";
const std::string kTimes = R"({"bufferView": 0, "componentType": 5126, "count": 1, "type": "SCALAR"})";

std::string Glb(const std::string& json) {
    std::string padded = json + std::string((4 - json.size() % 4) % 4, ' ');
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    std::string body = u32(static_cast<uint32_t>(padded.size())) + u32(0x4E4F534A) + padded;
    return "glTF" + u32(2) + u32(static_cast<uint32_t>(12 + body.size())) + body;
}

TEST_F(FuzzFindingsTests, HostileModelsAreRefusedByBothModelLoaders) {
    struct Case {
        const char* what;
        std::string file;
        std::string bytes;
        std::string expected; // in the error, beside the file's path
    };
    const std::string deep = "{\"a\": " + Nested(100000) + "}";
    // 12 zero bytes, inside the file itself.
    const std::string buffer = "data:application/octet-stream;base64,AAAAAAAAAAAAAAAA";
    const std::string secret = (top.Path() / "secret.bin").string();
    const Case cases[] = {
        // Found by the fuzzer: tinygltf turns extras into its own values recursively.
        {"extras nested 100000 deep", "Models/deep.gltf", Gltf(buffer, kPositions, kTimes, deep),
         "nested deeper than 64"},
        {"the same inside a .glb", "Models/deep.glb", Glb(Gltf(buffer, kPositions, kTimes, deep)),
         "nested deeper than 64"},
        // Lengths that lie: counts whose byte sizes wrap around 64 bits, a view past its buffer.
        {"an accessor count that wraps the byte size", "Models/count.gltf",
         Gltf(buffer,
              R"({"bufferView": 0, "componentType": 5126, "count": 1537228672809129302, "type": "VEC3"})",
              R"({"bufferView": 0, "componentType": 5126, "count": 4611686018427387905, "type": "SCALAR"})"),
         "accessor"},
        {"a buffer view longer than its buffer", "Models/view.gltf",
         Gltf(buffer, kPositions, kTimes, "{}", 4096), "past the end"},
        // Buffer uris that leave the assets folder: climbing, absolute, percent-encoded.
        {"a uri that climbs out", "Models/climb.gltf", Gltf("../../secret.bin", kPositions, kTimes),
         "leads outside the assets folder"},
        // tinygltf joins even an absolute uri to the model's folder, where nothing is found.
        {"an absolute uri", "Models/absolute.gltf", Gltf(secret, kPositions, kTimes), "secret.bin"},
        {"a percent-encoded climb", "Models/encoded.gltf",
         Gltf("%2E%2E/%2E%2E/secret.bin", kPositions, kTimes), "leads outside the assets folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = Write(c.file, c.bytes);
        std::string meshError, clipError;
        EXPECT_EQ(engine::ModelAsset::LoadFile(file.string(), c.file, &meshError), nullptr);
        EXPECT_EQ(engine::LoadGltfAnimations(file, &clipError), nullptr);
        for (const std::string& error : {meshError, clipError}) {
            EXPECT_NE(error.find(file.string()), std::string::npos) << error;
            EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        }
    }
}

TEST_F(FuzzFindingsTests, AModelUriIsNeverExpanded) {
    // "~" and "$HOME" would both name the folder that holds secret.bin.
    const char* previousHome = std::getenv("HOME");
    const std::string home = previousHome ? previousHome : "";
    setenv("HOME", top.Path().c_str(), 1);
    for (const char* uri :
         {"~/secret.bin", "$HOME/secret.bin", "${HOME}/secret.bin", "$(echo ..)/../secret.bin"}) {
        SCOPED_TRACE(uri);
        const std::filesystem::path file = Write("Models/expand.gltf", Gltf(uri, kPositions, kTimes));
        std::string meshError, clipError;
        EXPECT_EQ(engine::ModelAsset::LoadFile(file.string(), "Models/expand.gltf", &meshError), nullptr);
        EXPECT_EQ(engine::LoadGltfAnimations(file, &clipError), nullptr);
        EXPECT_NE(meshError.find(file.string()), std::string::npos) << meshError;
        EXPECT_NE(clipError.find(file.string()), std::string::npos) << clipError;
    }
    if (previousHome)
        setenv("HOME", home.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(FuzzFindingsTests, TheRefusalsAreNotOverEager) {
    // Just inside every limit: nested 60 deep, a buffer beside the model, a count that fits.
    Write("Models/body.bin", std::string(12, '\0'));
    const std::filesystem::path file =
        Write("Models/body.gltf", Gltf("body.bin", kPositions, kTimes, "{\"a\": " + Nested(59) + "}"));
    std::string error;
    EXPECT_NE(engine::LoadGltfAnimations(file, &error), nullptr) << error;
}

TEST_F(FuzzFindingsTests, BrokenTemplatesAreRefusedWithTheFileAndTheField) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected; // in the log, beside the file's path
    };
    std::string deepObjects = "{\"name\": \"Top\"}";
    for (int i = 0; i < 70; ++i)
        deepObjects = "{\"name\": \"N" + std::to_string(i) + "\", \"children\": [" + deepObjects + "]}";
    const Case cases[] = {
        // Found by the fuzzer: a child's name that is not a text reached the path builder.
        {"a child named by an object", R"({"name": "Root", "children": [{"name": {"x": 1}}]})",
         "field 'name'"},
        {"an override path that is a number",
         R"({"name": "Root", "children": [{"template": "Inner", "overrides": [{"path": 7}]}]})",
         "field 'path'"},
        // Found by the fuzzer in the "config" reader; templates and scenes parse the same way.
        {"a number no double holds", R"({"name": "Root", "transform": {"position": [1e999, 0, 0]}})",
         "number overflow"},
        {"objects nested 71 deep", deepObjects, "nested deeper than 64"},
        {"a field nested 100000 deep",
         R"({"name": "Root", "transform": {"position": )" + Nested(100000) + "}}", "field 'position'"},
        {"a template inside itself", R"({"name": "Loop", "children": [{"template": "Broken"}]})",
         "\"Broken\" instances itself (Broken -> Broken)"},
    };
    Write("Inner.json", R"({"name": "Inner"})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        const std::filesystem::path file = Write("Broken.json", c.text);
        engine::World world;
        engine::LogCapture log;
        EXPECT_EQ(engine::Instantiate("Broken"), nullptr);
        EXPECT_TRUE(log.Contains(file.string())) << (log.Lines().empty() ? "" : log.Lines().back());
        EXPECT_TRUE(log.Contains(c.expected)) << (log.Lines().empty() ? "" : log.Lines().back());
        EXPECT_EQ(world.ObjectCount(), 0u) << "a refused template leaves nothing behind";
    }
}

// A loop through other templates is named with its whole path, in the file that closes it; a
// deep chain of distinct templates still meets the nesting limit.
TEST_F(FuzzFindingsTests, TemplateLoopsAreNamedAndDeepChainsStopAtTheLimit) {
    Write("Loop.json", R"({"name": "Loop", "children": [{"template": "Around"}]})");
    const std::filesystem::path around = Write("Around.json", R"({"name": "Around", "children": [{"template": "Loop"}]})");
    for (int i = 1; i <= 9; ++i)
        Write("Chain" + std::to_string(i) + ".json",
              "{\"name\": \"C\", \"children\": [{\"template\": \"Chain" + std::to_string(i + 1) + "\"}]}");
    Write("Chain10.json", R"({"name": "End"})");
    engine::World world;
    engine::LogCapture log;
    EXPECT_EQ(engine::Instantiate("Loop"), nullptr);
    EXPECT_TRUE(log.Contains(around.string() + ": object 'GameObject': field 'template': \"Loop\" instances itself (Loop -> Around -> Loop)"))
        << log.Lines().back();
    EXPECT_EQ(engine::Instantiate("Chain1"), nullptr);
    EXPECT_TRUE(log.Contains("templates nested deeper than 8 levels")) << log.Lines().back();
    EXPECT_EQ(world.ObjectCount(), 0u);
}

// A template past the stated limit of objects is refused with a line, and leaves nothing behind;
// one well inside it builds.
TEST_F(FuzzFindingsTests, ATemplateOfMoreObjectsThanTheLimitIsRefused) {
    std::string block = R"({"name": "Block", "children": [)";
    for (int i = 0; i < 999; ++i)
        block += std::string(i ? "," : "") + R"({"name": "O"})";
    Write("Block.json", block + "]}");
    const auto blocks = [](int count) {
        std::string text = R"({"name": "Many", "children": [)";
        for (int i = 0; i < count; ++i)
            text += std::string(i ? "," : "") + R"({"template": "Block"})";
        return text + "]}";
    };
    const std::filesystem::path tooMany = Write("TooMany.json", blocks(engine::TreeBuilder::kMaxObjects / 1000 + 1));
    Write("Enough.json", blocks(20));
    engine::World world;
    engine::LogCapture log;
    EXPECT_EQ(engine::Instantiate("TooMany"), nullptr);
    EXPECT_TRUE(log.Contains("more than 100000 objects: a template may build at most that many")) << log.Lines().back();
    EXPECT_TRUE(log.Contains("Block.json")) << log.Lines().back();
    EXPECT_EQ(world.ObjectCount(), 0u);
    ASSERT_NE(engine::Instantiate("Enough"), nullptr);
    EXPECT_EQ(world.ObjectCount(), 20'001u);
}

TEST_F(FuzzFindingsTests, ANumberNoDoubleHoldsIsALoadErrorEverywhere) {
    const std::string huge = "1e999";
    {
        SCOPED_TRACE("config");
        const std::filesystem::path file = Write("config.json", "{\"version\": " + huge + "}");
        handoff::GameParamsTestAccess::Forget();
        std::string error;
        EXPECT_FALSE(handoff::GameParams::CheckConfig(error));
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    }
    {
        SCOPED_TRACE("scene");
        const std::filesystem::path file = Write(
            "Scenes/Huge.json", R"({"name": "Huge", "objects": [{"name": "A", "transform": {"position": [)" +
                                    huge + R"(, 0, 0]}}]})");
        engine::World world;
        world.SetBuildList({"Scenes/Huge.json"});
        engine::LogCapture log;
        EXPECT_FALSE(world.LoadScene(0));
        EXPECT_TRUE(log.Contains(file.string()));
    }
    {
        SCOPED_TRACE("animator controller");
        const std::filesystem::path file =
            Write("Animators/Huge.controller.json", R"({"states": [{"name": "A", "speed": )" + huge + "}]}");
        engine::LogCapture log;
        EXPECT_EQ(engine::AnimatorController::Load("Animators/Huge.controller.json"), nullptr);
        EXPECT_TRUE(log.Contains(file.string()));
    }
}

// Every input a fuzzer saved, through the loader of its folder.
TEST_F(FuzzFindingsTests, SavedFindingsReplayWithoutACrash) {
    int replayed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kRegressions, ec)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        Clear();
        Replay(entry.path().parent_path().filename().string(), testing_support::ReadFileBytes(entry.path()));
        ++replayed;
    }
    EXPECT_GT(replayed, 0) << "nothing found in " << kRegressions;
}

// The committed corpora (the inputs that reach the most code), against a copy of the shipped
// assets so that nested templates, models and controllers resolve: the short, deterministic
// part of fuzzing that every build runs.
TEST_F(FuzzFindingsTests, CommittedCorporaReplayWithoutACrash) {
    std::filesystem::copy(HANDOFF_SOURCE_ASSETS_DIR, root,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path corpora = kRegressions.parent_path() / "corpus";
    int replayed = 0;
    for (const char* kind : {"config", "template", "gltf", "animator"}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(corpora / kind, ec)) {
            SCOPED_TRACE(entry.path().string());
            Clear();
            Replay(kind, testing_support::ReadFileBytes(entry.path()));
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 100) << "the corpora in " << corpora << " are missing";
}

void FuzzFindingsTests::Replay(const std::string& kind, const std::string& bytes) {
    auto write = [&](const std::string& relative) { return Write(relative, bytes); };
    engine::LogCapture log;
    if (kind == "config") {
        write("config.json");
        handoff::GameParamsTestAccess::Forget();
        std::string error;
        EXPECT_NO_THROW((void)handoff::GameParams::CheckConfig(error));
    } else if (kind == "template") {
        engine::World world;
        const nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
        if (doc.is_object() && doc.contains("objects")) {
            write("Scenes/Found.json");
            world.SetBuildList({"Scenes/Found.json"});
            EXPECT_NO_THROW(if (world.LoadScene(0)) world.Step(1.0 / 60.0));
        } else {
            write("Found.json");
            EXPECT_NO_THROW(if (engine::Instantiate("Found")) world.Step(1.0 / 60.0));
        }
    } else if (kind == "gltf") {
        const bool binary = bytes.size() >= 4 && bytes.compare(0, 4, "glTF") == 0;
        const std::string name = binary ? "Models/found.glb" : "Models/found.gltf";
        const std::filesystem::path file = write(name);
        std::string error;
        EXPECT_NO_THROW((void)engine::ModelAsset::LoadFile(file.string(), name, &error));
        EXPECT_NO_THROW((void)engine::LoadGltfAnimations(file, &error));
    } else if (kind == "animator") {
        write("Animators/Found.controller.json");
        EXPECT_NO_THROW((void)engine::AnimatorController::Load("Animators/Found.controller.json"));
    } else {
        ADD_FAILURE() << "no loader for the folder '" << kind << "'";
    }
}

} // namespace

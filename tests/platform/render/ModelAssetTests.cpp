/*
 * Loads glTF models through a ModelInstance attached to a GameObject, or straight through
 * ModelAsset::Load, and checks what comes out. Two tests work on the Hero and Ball models in a
 * headless world: the named node tree, the bounds, and a colour override that stays on one
 * renderer although the loaded model is shared. The last test writes small glTF texts into a
 * temporary assets folder, points Resources at it, and expects the broken ones to give no model
 * and a log line naming the file.
 */
#include "platform/Log.h"
#include "platform/core/GameObject.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ModelAsset.h"
#include "platform/resources/Resources.h"
#include "support/HeadlessWorld.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace engine;

namespace {

TEST(ModelAssetTests, TheHeroModelBuildsItsNamedNodeTreeWithRenderers) {
    testing_support::HeadlessWorld world;
    // Set the path before attaching: the node tree is built in the created hook.
    auto& built = GameObject::Create("Hero");
    auto component = std::make_unique<ModelInstance>();
    component->modelPath = "Models/Hero.gltf";
    // Attach takes ownership, so the instance is reached again through the returned reference; the
    // downcast holds because a ModelInstance was just passed in.
    ModelInstance& attached = static_cast<ModelInstance&>(built.Attach(std::move(component), true));
    ASSERT_TRUE(attached.Model());
    for (const char* path : {"Root", "Root/Pelvis", "Root/Pelvis/Spine/Chest/Neck/Head", "Root/Pelvis/Spine/Chest/BallSocket",
                             "Root/Pelvis/UpperLeg.L/LowerLeg.L/Foot.L"})
        EXPECT_TRUE(built.GetTransform().Find(path)) << path;
    // The hero is split over many nodes, so its renderers are gathered from the whole subtree and
    // not from the top object alone.
    std::vector<MeshRenderer*> renderers = built.GetComponentsInChildren<MeshRenderer>();
    EXPECT_GT(renderers.size(), 10u);
    const ModelAsset& asset = *attached.Model();
    // The height may lie between 1.7 and 1.9 and the lowest point within 0.05 of y = 0, so the
    // model stands on its origin.
    EXPECT_NEAR(asset.boundsMax.y - asset.boundsMin.y, 1.8f, 0.1f);
    EXPECT_NEAR(asset.boundsMin.y, 0.0f, 0.05f);
}

TEST(ModelAssetTests, AColourOverrideChangesOneRendererOnly) {
    testing_support::HeadlessWorld world;
    auto load = [](const char* name) {
        auto& o = GameObject::Create(name);
        auto c = std::make_unique<ModelInstance>();
        c->modelPath = "Models/Ball.gltf";
        return static_cast<ModelInstance*>(&o.Attach(std::move(c), true));
    };
    ModelInstance* a = load("a");
    ModelInstance* b = load("b");
    a->SetColor(1, {1, 0, 0, 1});
    MeshRenderer* ra = a->GetGameObject().GetComponentInChildren<MeshRenderer>();
    MeshRenderer* rb = b->GetGameObject().GetComponentInChildren<MeshRenderer>();
    ASSERT_TRUE(ra && rb);
    EXPECT_EQ(ra->model, rb->model) << "both share one loaded model";
    // Taken as a copy, so the last check can tell whether the override wrote into the shared
    // asset. The check on ra->model above must come first, since this line follows the pointer.
    glm::vec4 original = ra->model->meshes[static_cast<size_t>(ra->meshIndex)].primitives[0].baseColor;
    EXPECT_EQ(ra->ColorFor(1, original), glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(rb->ColorFor(1, original), original);
    EXPECT_EQ(ra->model->meshes[static_cast<size_t>(ra->meshIndex)].primitives[0].baseColor, original);
}

// A one-triangle model whose buffer is `bufferJson`, and whose accessor claims `count`.
std::string TriangleModel(const std::string& bufferJson, int count, int byteLength = 36) {
    // The view length and the vertex count are set apart from the buffer, so a test can make them
    // disagree. An honest triangle needs 3 vertices x 3 floats x 4 bytes = 36 bytes.
    return R"({"asset": {"version": "2.0"}, "buffers": [)" + bufferJson + R"(],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" + std::to_string(byteLength) + R"(}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": )" + std::to_string(count) + R"(, "type": "VEC3"}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
      "nodes": [{"name": "Tri", "mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0})";
}

// 36 bytes of zeros: three float positions.
const char* kThreeVertices = R"({"byteLength": 36, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})";

TEST(ModelAssetTests, FilesThatLieOrEscapeAreRefusedWithTheFileNamed) {
    handoff::testing::TempDirectory assets;
    std::filesystem::path previous = Resources::Root();
    Resources::SetRoot(assets.Path());
    std::filesystem::create_directories(assets.Path() / "Models");
    // The file exists and has the right 36 bytes, so the uri_escapes case cannot fail merely
    // because its target is absent. From Models/, "../../outside.bin" leads to this place beside
    // the assets folder.
    std::ofstream(assets.Path().parent_path() / "outside.bin") << std::string(36, '\0');
    // A null fragment marks the case that must load; otherwise it is text the log must hold. In
    // count_lies, 1000000 vertices would need 12000000 bytes of a 36-byte view; in view_lies, the
    // view claims 4000 bytes of a 36-byte buffer.
    struct Case {
        const char* name;
        std::string text;
        const char* fragment;
    } cases[] = {
        {"good", TriangleModel(kThreeVertices, 3), nullptr},
        {"count_lies", TriangleModel(kThreeVertices, 1000000), "past the end"},
        {"view_lies", TriangleModel(kThreeVertices, 3, 4000), "past the end of its buffer"},
        {"uri_escapes", TriangleModel(R"({"byteLength": 36, "uri": "../../outside.bin"})", 3), "Model load failed"},
        {"uri_expands", TriangleModel(R"({"byteLength": 36, "uri": "$HOME/x.bin"})", 3), "Model load failed"},
        {"not_json", "{\"asset\": ", "Model load failed"},
    };
    for (const Case& c : cases) {
        std::string assetPath = std::string("Models/") + c.name + ".gltf";
        std::ofstream(assets.Path() / assetPath) << c.text;
        // A new capture for each case keeps an earlier case's message from satisfying this one.
        LogCapture log;
        auto model = ModelAsset::Load(assetPath);
        if (!c.fragment) {
            ASSERT_TRUE(model) << c.name << ": " << ::testing::PrintToString(log.Lines());
            EXPECT_EQ(model->meshes.at(0).primitives.at(0).positions.size(), 3u);
            continue;
        }
        EXPECT_FALSE(model) << c.name;
        EXPECT_TRUE(log.Contains(c.fragment)) << c.name << ": " << ::testing::PrintToString(log.Lines());
        EXPECT_TRUE(log.Contains(std::string(c.name) + ".gltf")) << c.name;
    }
    // Models loaded from the temporary folder must not stay cached under their asset paths once
    // the root is put back.
    ModelAsset::ClearCache();
    Resources::SetRoot(previous);
}

} // namespace

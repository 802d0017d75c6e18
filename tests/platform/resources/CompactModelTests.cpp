/*
 * Checks that the compact form of a model gives the same nodes, meshes, bounds and clips as the
 * glTF it was made from, and that a bad compact file does no harm. The first test goes through the
 * models in the source assets, encodes each afresh, and compares bytes and then parsed contents.
 * The CompactFlag tests work on a private copy of one model: they damage or edit its files and
 * expect the loaders to fall back to the glTF, or encode spoilt contents and expect the parser to
 * name the bad field. The Difference functions return the place of the first mismatch, so a
 * failure says where to look.
 */
#include "platform/resources/CompactModel.h"

#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/resources/GltfFile.h"
#include "platform/resources/Resources.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace engine;

namespace {

const std::filesystem::path kModels = std::filesystem::path(HANDOFF_SOURCE_ASSETS_DIR) / "Models";

// A failed read is recorded as a test failure but does not stop the caller, which goes on with
// whatever bytes the result holds.
std::string Read(const std::filesystem::path& file) {
    RegularFileRead read = ReadRegularFile(file, kMaxModelFileBytes);
    EXPECT_TRUE(read.Ok()) << file << ": " << read.reason;
    return read.bytes;
}

void Write(const std::filesystem::path& file, const std::string& bytes) {
    // Binary mode keeps newline bytes as they are. The temporary stream closes at the end of the
    // statement, so the loaders called next see the full content.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Bit for bit: the two forms must give the very floats the game plays with, or replays drift.
template <class T>
bool Same(const T& a, const T& b) {
    // Comparing bytes is stricter than == on floats: 0.0 and -0.0 count as different, while two
    // NaNs with the same bits count as equal.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
// Overload resolution prefers this more specialised form for vectors. With the general one, memcmp
// would compare the vector objects themselves, pointers included, and equal contents would look
// different.
template <class T>
bool Same(const std::vector<T>& a, const std::vector<T>& b) {
    // The size test comes first so that memcmp stays inside both buffers, and the empty test keeps
    // it from being handed the null pointers an empty vector may give.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// The first difference between the two, or "" when they are the same.
std::string Difference(const ModelAsset& a, const ModelAsset& b) {
    // Counts are compared before contents here and below, because the loops run over a's size and
    // index b with the same numbers.
    if (a.nodes.size() != b.nodes.size()) return "node count";
    for (size_t i = 0; i < a.nodes.size(); ++i) {
        const ModelNode &x = a.nodes[i], &y = b.nodes[i];
        if (x.name != y.name || x.parent != y.parent || x.mesh != y.mesh || !Same(x.position, y.position) ||
            !Same(x.rotation, y.rotation) || !Same(x.scale, y.scale))
            return "nodes[" + std::to_string(i) + "] (" + x.name + ")";
    }
    if (a.meshes.size() != b.meshes.size()) return "mesh count";
    for (size_t m = 0; m < a.meshes.size(); ++m) {
        if (a.meshes[m].name != b.meshes[m].name || a.meshes[m].primitives.size() != b.meshes[m].primitives.size())
            return "meshes[" + std::to_string(m) + "]";
        for (size_t p = 0; p < a.meshes[m].primitives.size(); ++p) {
            const MeshPrimitive &x = a.meshes[m].primitives[p], &y = b.meshes[m].primitives[p];
            if (x.colorSlot != y.colorSlot || !Same(x.baseColor, y.baseColor) || !Same(x.positions, y.positions) ||
                !Same(x.normals, y.normals) || !Same(x.indices, y.indices))
                return "meshes[" + std::to_string(m) + "].primitives[" + std::to_string(p) + "]";
        }
    }
    if (!Same(a.boundsMin, b.boundsMin) || !Same(a.boundsMax, b.boundsMax)) return "bounds";
    return "";
}

// The same comparison for animation data. It names the clip and the track or event that differs,
// and again gives "" for equal sets.
std::string Difference(const GltfAnimationSet& a, const GltfAnimationSet& b) {
    if (a.nodes.size() != b.nodes.size()) return "animation node count";
    for (size_t i = 0; i < a.nodes.size(); ++i) {
        const GltfNodeInfo &x = a.nodes[i], &y = b.nodes[i];
        if (x.name != y.name || x.parent != y.parent || !Same(x.position, y.position) ||
            !Same(x.rotation, y.rotation) || !Same(x.scale, y.scale))
            return "animation nodes[" + std::to_string(i) + "]";
    }
    if (a.clips.size() != b.clips.size()) return "clip count";
    for (size_t c = 0; c < a.clips.size(); ++c) {
        // Clips are held by pointer and the two sets come from separate loads, so the clips are
        // compared by content and not by address.
        const AnimationClip &x = *a.clips[c], &y = *b.clips[c];
        const std::string where = "clip " + x.name;
        if (x.name != y.name || !Same(x.duration, y.duration) || x.tracks.size() != y.tracks.size() ||
            x.events.size() != y.events.size())
            return where;
        for (size_t t = 0; t < x.tracks.size(); ++t) {
            const NodeTrack &p = x.tracks[t], &q = y.tracks[t];
            if (p.node != q.node || p.property != q.property || p.interpolation != q.interpolation ||
                p.floatName != q.floatName || !Same(p.times, q.times) || !Same(p.values, q.values))
                return where + " track " + std::to_string(t) + " (" + p.node + ")";
        }
        for (size_t e = 0; e < x.events.size(); ++e)
            if (!Same(x.events[e].time, y.events[e].time) || x.events[e].function != y.events[e].function)
                return where + " event " + std::to_string(e);
    }
    return "";
}

// The bytes with one bit of the middle one turned over.
std::string Flipped(std::string bytes) {
    // The length stays the same, so just a check of the content can notice the change. The string
    // must not be empty, as there would be no middle byte to change.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
    return bytes;
}

std::vector<std::filesystem::path> ShippedModels() {
    std::vector<std::filesystem::path> models;
    for (const auto& entry : std::filesystem::directory_iterator(kModels))
        if (entry.path().extension() == ".gltf") models.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes the tests visit the models in the same
    // order on each run.
    std::sort(models.begin(), models.end());
    return models;
}

TEST(CompactModelTests, EveryShippedModelIsCurrentAndReadsAsItsGltf) {
    const std::vector<std::filesystem::path> models = ShippedModels();
    // With no models found the loop below would check nothing and the test would pass.
    ASSERT_FALSE(models.empty());
    for (const std::filesystem::path& gltf : models) {
        SCOPED_TRACE(gltf.filename().string());
        std::string error;
        // Encoded now from the glTF and its buffers, as the reference for the file stored beside
        // it. An empty result means failure, with the reason in error.
        const std::string fresh = WriteCompactModel(gltf, error);
        ASSERT_FALSE(fresh.empty()) << error;
        const std::string committed = Read(CompactModelPathFor(gltf));
        // After a change of a model or of the readers: `cmake --build build/release --target regenerate_models`.
        EXPECT_TRUE(committed == fresh) << CompactModelPathFor(gltf)
                                        << " is missing or outdated: cmake --build build/release --target regenerate_models";
        // Asked apart from the byte comparison above, because this is the check that compares a
        // compact file with its sources and gives a reason when they differ.
        std::string why;
        EXPECT_TRUE(CompactModelIsCurrent(committed, gltf, why)) << why;

        std::shared_ptr<const CompactModel> compact = ParseCompactModel(committed, gltf.string(), error);
        ASSERT_TRUE(compact) << error;
        // LoadGltf and LoadAnimationsFromGltf read the glTF itself, which makes them the
        // reference; LoadFile and LoadGltfAnimations further down may take the compact file.
        std::shared_ptr<const ModelAsset> model = ModelAsset::LoadGltf(gltf.string(), "", &error);
        std::shared_ptr<const GltfAnimationSet> animations = LoadAnimationsFromGltf(gltf, &error);
        ASSERT_TRUE(model && animations) << error;
        EXPECT_EQ(Difference(compact->model, *model), "");
        EXPECT_EQ(Difference(compact->animations, *animations), "");

        // And the loaders the game calls take the compact form, without a word in the log.
        LogCapture log;
        std::shared_ptr<const ModelAsset> loaded = ModelAsset::LoadFile(gltf.string(), "x", &error);
        std::shared_ptr<const GltfAnimationSet> clips = LoadGltfAnimations(gltf, &error);
        ASSERT_TRUE(loaded && clips) << error;
        EXPECT_EQ(Difference(*loaded, *model), "");
        EXPECT_EQ(Difference(*clips, *animations), "");
        // Falling back to the glTF writes a log line, so an empty log shows that the compact file
        // was accepted. Equal contents alone could not show it, since both routes give the same
        // model.
        EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Lines());
    }
}

// A copy of the flag (small, with meshes and a clip) in an assets folder of its own.
class CompactFlag : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.Path() / "Models");
        // All three are needed: the glTF, the buffer it refers to, and the compact file made from
        // both.
        for (const char* name : {"Flag.gltf", "Flag.bin", "Flag.model"})
            std::filesystem::copy_file(kModels / name, dir.Path() / "Models" / name);
        Resources::SetRoot(dir.Path()); // a model's buffers are read only from inside it
    }
    void TearDown() override { Resources::SetRoot(previousRoot); }
    std::filesystem::path File(const char* name) const { return dir.Path() / "Models" / name; }

    handoff::testing::TempDirectory dir;
    // Initialised when the fixture is constructed, before SetUp changes the root, so TearDown puts
    // back the root that was in force earlier.
    std::filesystem::path previousRoot = Resources::Root();
};

// For each case one file is changed, both loaders run, and the result must equal what the glTF
// alone gives, with a single log line holding the reason and the fallback. The file is then
// restored for the next case.
TEST_F(CompactFlag, ADamagedOrOutdatedFileIsPassedOverForTheGltfWithOneLogLine) {
    const std::string good = Read(File("Flag.model"));
    const std::string gltf = Read(File("Flag.gltf"));
    const std::string flipped = Flipped(good);
    std::string newer = good;
    // The checksum is left as it was, yet the expected message is about the version: the version
    // is judged before the checksum.
    newer[8] = 9; // the version's low byte
    std::string renamed = gltf;
    // Both names are 11 characters with their quotes, so the edited glTF keeps its size and only
    // its content tells it from the old one. The name must be present in the file, as replace
    // throws when find returns npos.
    renamed.replace(renamed.find("\"Cloth.Tip\""), 11, "\"Cloth.End\"");
    // The cuts reach different checks. Ten bytes stop inside the version, which starts at byte 8,
    // so the header is reported as too short; a third of the file still has its whole header and
    // fails on the checksum.
    struct Case {
        const char* what;
        const char* file;  // the file changed
        std::string bytes; // its new content
        std::vector<std::string> logged;
    } cases[] = {
        {"a flipped byte", "Flag.model", flipped, {"Flag.model: the file: the bytes do not match the checksum"}},
        {"cut short", "Flag.model", good.substr(0, good.size() / 3), {"Flag.model", "checksum"}},
        {"cut inside its header", "Flag.model", good.substr(0, 10), {"Flag.model: header.version: the file ends before it"}},
        {"a later version", "Flag.model", newer, {"Flag.model: header.version: expected version 2, got 9"}},
        {"not a compact model", "Flag.model", "{\"asset\": 1}", {"Flag.model: header: expected a compact model"}},
        {"the glTF edited", "Flag.gltf", renamed, {"Flag.model is outdated", "Flag.gltf changed since it was made"}},
        {"the buffer edited", "Flag.bin", Flipped(Read(File("Flag.bin"))),
         {"Flag.model is outdated", "Flag.bin changed since it was made"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = Read(File(c.file));
        Write(File(c.file), c.bytes);
        std::string error;
        // Read after the damage, so that when the glTF or its buffer is the edited file, the
        // expected model has the edit too. It is also read before the log capture starts, which
        // keeps this load out of the line count.
        std::shared_ptr<const ModelAsset> expected = ModelAsset::LoadGltf(File("Flag.gltf").string(), "", &error);
        ASSERT_TRUE(expected) << error;
        LogCapture log;
        std::shared_ptr<const ModelAsset> model;
        std::shared_ptr<const GltfAnimationSet> clips;
        {
            // Both loaders of the read-ahead: one look at the compact file, one line.
            GltfParseScope parses;
            model = ModelAsset::LoadFile(File("Flag.gltf").string(), "Models/Flag.gltf", &error);
            clips = LoadGltfAnimations(File("Flag.gltf"), &error);
        }
        ASSERT_TRUE(model && clips) << error;
        EXPECT_EQ(Difference(*model, *expected), "") << "the glTF is read instead";
        // Two loaders ran, but within one GltfParseScope they share the look at the compact file,
        // so its problem is reported once and not twice.
        ASSERT_EQ(log.Lines().size(), 1u) << ::testing::PrintToString(log.Lines());
        for (const std::string& fragment : c.logged) EXPECT_TRUE(log.Contains(fragment)) << log.Lines()[0];
        EXPECT_TRUE(log.Contains("reading " + File("Flag.gltf").string() + " instead")) << log.Lines()[0];
        Write(File(c.file), before);
    }
    {
        // The edited glTF's own name shows that it, not the outdated compact file, was read.
        Write(File("Flag.gltf"), renamed);
        LogCapture log;
        std::string error;
        std::shared_ptr<const ModelAsset> model = ModelAsset::LoadFile(File("Flag.gltf").string(), "", &error);
        ASSERT_TRUE(model) << error;
        bool renamedNode = false;
        for (const ModelNode& n : model->nodes) renamedNode = renamedNode || n.name == "Cloth.End";
        EXPECT_TRUE(renamedNode);
    }
}

// Encoding the spoilt model again gives it a matching checksum, so the refusal has to come from
// the checks on the fields themselves.
TEST_F(CompactFlag, AFileWithAGoodChecksumButBadContentIsRefusedNamingTheField) {
    std::string error;
    std::shared_ptr<const CompactModel> flag = ParseCompactModel(Read(File("Flag.model")), "Flag.model", error);
    ASSERT_TRUE(flag) << error;
    // The spoil functions index the first mesh and the first clip without looking, so both must
    // exist.
    ASSERT_FALSE(flag->model.meshes.empty());
    ASSERT_FALSE(flag->animations.clips.empty());
    // The expected errors concern model and clip fields, so one made-up source entry serves all
    // cases.
    const std::vector<CompactModelSource> sources = {{"Flag.gltf", 1, 2}};
    // Each spoil function breaks one rule on its copy. For example, 1u << 20 is 1048576, the index
    // quoted in the expected error, and node 0 with parent 0 names itself, although a parent must
    // have a lower index than its child.
    struct Case {
        const char* what;
        void (*spoil)(CompactModel&);
        const char* field;
    } cases[] = {
        // The renderer would read past the vertices.
        {"an index past the last vertex", [](CompactModel& m) { m.model.meshes[0].primitives[0].indices[0] = 1u << 20; },
         "Flag.model: meshes[0].primitives[0].indices: index 1048576 is past the last vertex"},
        // Instancing builds parents before children.
        {"a parent after its child", [](CompactModel& m) { m.model.nodes[0].parent = 0; },
         "Flag.model: nodes[0].parent: expected -1 or the index of an earlier node, got 0"},
        {"a mesh that is not there", [](CompactModel& m) { m.model.nodes.back().mesh = 7; },
         ".mesh: expected -1 or a mesh index below"},
        {"a slot beyond 9", [](CompactModel& m) { m.model.meshes[0].primitives[0].colorSlot = 12; },
         "Flag.model: meshes[0].primitives[0].colorSlot: expected a slot from 1 to 9, got 12"},
        // Sampling searches the key times.
        {"key times going back", [](CompactModel& m) {
             // The set holds its clips as pointers to const. Casting that away is allowed here
             // because the loop below has replaced each clip with a new, non-const copy.
             auto& track = std::const_pointer_cast<AnimationClip>(m.animations.clips[0])->tracks[0];
             // Times become 0, ..., 0, -1. With two or more keys the last goes back; with a single
             // key the -1 breaks the rule that times start from 0.
             track.times.assign(track.times.size(), 0.0f);
             track.times.back() = -1.0f;
         },
         "Flag.model: clips[0].keyTimes[0]: expected ascending key times from 0 on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This copies the clip pointers and not the clips, so without the next step a spoilt track
        // would also change flag and leak into later cases.
        CompactModel spoilt = *flag;
        auto& clips = spoilt.animations.clips;
        for (auto& clip : clips) clip = std::make_shared<AnimationClip>(*clip); // a copy to spoil
        c.spoil(spoilt);
        EXPECT_EQ(ParseCompactModel(EncodeCompactModel(spoilt, sources), "Flag.model", error), nullptr);
        EXPECT_NE(error.find(c.field), std::string::npos) << error;
    }
}

} // namespace

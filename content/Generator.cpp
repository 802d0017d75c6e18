/*
 * Builds the models in memory first, writes them one by one, then writes the controllers that
 * refer to models by file name. The returned list grows in step with the writes; an exception from
 * a writer leaves the earlier files on disk and returns no list.
 */
#include "Generator.h"

#include "Character.h"
#include "Controllers.h"
#include "GltfWriter.h"
#include "Props.h"

namespace content {

std::vector<std::filesystem::path> GenerateAll(const std::filesystem::path& assetsDir) {
    const std::filesystem::path models = assetsDir / "Models";
    const std::filesystem::path animators = assetsDir / "Animators";
    std::vector<Model> all = {BuildAthlete(HeroLook()),
                              BuildAthlete(EnemyLook()),
                              BuildBall(),
                              BuildCoin(),
                              BuildSpinner(),
                              BuildExit(),
                              BuildCone(),
                              BuildFlag(),
                              BuildBench(),
                              BuildPost()};
    std::vector<std::filesystem::path> written;
    for (const Model& m : all) {
        WriteGltf(m, models);
        // WriteGltf returns nothing, so these two paths repeat its naming rule; change both places
        // together.
        written.push_back(models / (m.name + ".gltf"));
        written.push_back(models / (m.name + ".bin"));
    }
    auto controller = [&](const std::string& name, const nlohmann::ordered_json& json) {
        std::filesystem::path file = animators / (name + ".controller.json");
        WriteController(json, file);
        written.push_back(file);
    };
    controller("Hero", AthleteController("Hero"));
    controller("Enemy", AthleteController("Enemy"));
    // The exit clip plays once, while the flag clip repeats.
    controller("Exit", SingleClipController("Exit", kExitClip, false));
    controller("Flag", SingleClipController("Flag", kFlagClip, true));
    return written;
}

} // namespace content

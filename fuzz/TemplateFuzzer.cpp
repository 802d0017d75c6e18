// Feeds arbitrary bytes to the scene/template path: JSON parse, then building the object
// tree with every registered component type, binding references and running the created
// hooks, then one frame and the teardown. A document with a top-level "objects" array is a
// scene and goes the way the game opens one (read from the assets folder, parsed on the
// loader's thread, built in place of the running scene); anything else is a template.
#include "FuzzSupport.h"

#include "platform/core/World.h"
#include "platform/resources/Resources.h"
#include "platform/resources/Template.h"
#include "platform/resources/TreeBuilder.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzzing::QuietLog();
        // A copy of the shipped assets, so that nested templates, models and controllers
        // named by the input resolve, and the input's scene file can sit beside them.
        const std::filesystem::path assets = fuzzing::ScratchDirectory() / "assets";
        std::filesystem::copy(HANDOFF_SOURCE_ASSETS_DIR, assets, std::filesystem::copy_options::recursive);
        engine::Resources::SetRoot(assets);
        return true;
    }();
    (void)ready;
    nlohmann::json root = nlohmann::json::parse(data, data + size, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return 0;
    engine::World world;
    if (root.contains("objects")) {
        fuzzing::WriteScratch("assets/Scenes/Fuzz.json", data, size);
        world.SetBuildList({"Scenes/Fuzz.json"});
        if (world.LoadScene(0)) world.Step(1.0 / 60.0);
        return 0;
    }
    engine::Template tpl;
    tpl.path = "Fuzz/Input";
    tpl.file = "fuzz-input.json";
    tpl.root = std::move(root);
    if (engine::Instantiate(tpl)) world.Step(1.0 / 60.0);
    return 0;
}

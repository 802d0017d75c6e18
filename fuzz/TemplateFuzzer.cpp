// Feeds arbitrary bytes to the scene/template path: JSON parse, then building the object
// tree with every registered component type, binding references and running the created
// hooks, then one frame and the teardown.
#include "FuzzSupport.h"

#include "platform/core/World.h"
#include "platform/resources/Resources.h"
#include "platform/resources/Template.h"
#include "platform/resources/TreeBuilder.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzzing::QuietLog();
        // Nested templates named by the input resolve inside the real assets folder only.
        engine::Resources::SetRoot(HANDOFF_SOURCE_ASSETS_DIR);
        return true;
    }();
    (void)ready;
    engine::Template tpl;
    tpl.path = "Fuzz/Input";
    tpl.file = "fuzz-input.json";
    tpl.root = nlohmann::json::parse(data, data + size, nullptr, false);
    if (tpl.root.is_discarded() || !tpl.root.is_object()) return 0;
    engine::World world;
    if (engine::GameObject* root = engine::Instantiate(tpl)) {
        (void)root;
        world.Step(1.0 / 60.0);
    }
    return 0;
}

// Animator controllers as the game loads them: the file read from the assets folder and
// parsed, states, transitions, inline clips and the glTF model they name (the shipped models
// sit in a copy of the assets folder). A controller that loads is then played for a few
// frames on a small node tree, each of its triggers set in turn.
#include "FuzzSupport.h"

#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/resources/Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzzing::QuietLog();
        const std::filesystem::path assets = fuzzing::ScratchDirectory() / "assets";
        std::filesystem::copy(HANDOFF_SOURCE_ASSETS_DIR, assets, std::filesystem::copy_options::recursive);
        engine::Resources::SetRoot(assets);
        return true;
    }();
    (void)ready;
    // Loaded controllers are kept by file, so every input gets a fresh name; the cache (and
    // the models it holds) is emptied now and then so that memory stays flat.
    static unsigned inputs = 0;
    if (++inputs % 256 == 0) engine::AnimatorController::ClearCache();
    const std::string name = "Animators/Fuzz" + std::to_string(inputs % 256) + ".controller.json";
    fuzzing::WriteScratch("assets/" + name, data, size);
    std::shared_ptr<const engine::AnimatorController> controller = engine::AnimatorController::Load(name);
    if (!controller) return 0;

    engine::World world;
    engine::GameObject& root = world.CreateObject("Fuzz");
    for (const char* child : {"Root", "Body", "Arm"}) {
        engine::GameObject& node = world.CreateObject(child);
        node.GetTransform().SetParent(&root.GetTransform(), false);
    }
    engine::Animator& animator = root.AddComponent<engine::Animator>();
    animator.SetController(controller);
    world.Step(1.0 / 60.0);
    for (const auto& parameter : animator.Parameters()) {
        animator.SetTrigger(parameter.name);
        world.Step(1.0 / 30.0);
    }
    world.Step(1.0 / 3.0);
    return 0;
}

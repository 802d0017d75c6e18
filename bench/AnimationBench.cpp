// Cost of one frame of animation work: 20 characters on their real models and controllers
// (state machines, cross-fades, sampled clips, events, root motion) and 200 running tweens.
//
//   cmake --build build/release --target bench_AnimationBench
//   build/release/bench/bench_AnimationBench

#include "actors/CharacterAnimBeh.h"
#include "platform/Log.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/render/MeshRenderer.h"
#include "platform/resources/Resources.h"
#include "platform/resources/TreeBuilder.h"
#include "platform/tween/TweenManager.h"
#include "platform/tween/Tweens.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <vector>

using namespace engine;
using handoff::CharacterAnimBeh;

namespace {

// Builds a fresh world for each benchmark, fills it with animated characters, tweens, both or
// nothing, and times single steps of it. The builders take no world argument, so the World has to
// be constructed before they run, and the raw driver pointers they hand back are for use only
// while it lives. All four benchmarks then go through the same frame loop, so the empty frame can
// be read as the floor under the other three figures.
constexpr double kFrame = 1.0 / 60.0;
const char* kController = "Animators/Hero.controller.json";

// Looks for the controller file alone; a failure to build the characters shows up later, as a
// short list from AddCharacters.
bool ContentPresent() {
    return std::filesystem::exists(Resources::Root() / kController);
}

// Twenty team-mates on the hero model, each switching kinds at its own pace so that some
// cross-fade in every frame, with root motion on.
std::vector<CharacterAnimBeh*> AddCharacters(int count) {
    // As a level template writes a character: the model's node tree, its animator and driver.
    Template hero;
    hero.path = "bench hero";
    hero.file = "bench hero";
    hero.root = nlohmann::json::parse(R"({"name": "Hero", "children": [{"name": "Model", "components": [
        {"type": "ModelInstance", "fields": {"model": "Models/Hero.gltf"}},
        {"type": "Animator", "fields": {"controller": "Animators/Hero.controller.json", "applyRootMotion": true}},
        {"type": "CharacterAnimBeh", "fields": {"animator": {"ref": "Model"}}}]}]})");
    std::vector<CharacterAnimBeh*> drivers;
    for (int i = 0; i < count; ++i) {
        // Characters stand 12 units apart along z, so the twentieth (i = 19) is at z = 228.
        GameObject* character =
            Instantiate(hero, {0.0f, 0.0f, 12.0f * static_cast<float>(i)}, glm::quat(1, 0, 0, 0));
        // One failure discards the whole list, which callers detect by comparing its size with the
        // count they asked for.
        if (!character) return {};
        // The driver sits on the "Model" child, not on the root that Instantiate returns.
        auto* driver =
            character->GetTransform().Find("Model")->GetGameObject().GetComponent<CharacterAnimBeh>();
        driver->Init();
        drivers.push_back(driver);
    }
    return drivers;
}

// All drivers share a 40-frame period but are shifted by 7 frames each. Driver 0 switches at
// frames 0, 40, 80; driver 1 at 33, since 33 + 7 = 40, taking cycle[(0 + 1) % 6] = Idle2, then at
// 73, taking cycle[2] = Run. As 7 and 40 share no factor, no two of the 20 drivers switch in the
// same frame.
void Switch(std::vector<CharacterAnimBeh*>& drivers, int frame) {
    using AnimType = CharacterAnimBeh::AnimType;
    static const AnimType cycle[] = {AnimType::RunBall,  AnimType::Idle2, AnimType::Run,
                                     AnimType::Sidestep, AnimType::Idle1, AnimType::Catch};
    for (size_t i = 0; i < drivers.size(); ++i)
        if ((frame + static_cast<int>(i) * 7) % 40 == 0) drivers[i]->StartAnim(cycle[(frame / 40 + i) % 6]);
}

// 200 tweens that keep running: moves, shortest-way turns and look-ats, over long durations.
void AddTweens(int count) {
    for (int i = 0; i < count; ++i) {
        Transform& t = GameObject::Create("Tweened" + std::to_string(i)).GetTransform();
        const float f = static_cast<float>(i);
        // Two of four cases move, so 200 tweens split into 100 moves, 50 turns and 50 look-ats,
        // each on an object of its own.
        switch (i % 4) {
        case 0:
        case 1:
            tween::LocalMove(t, {f, 1.0f, 2.0f * f}, {.duration = 1.0e6f});
            break;
        case 2:
            tween::LocalRotate(t, {0.0f, 170.0f, 10.0f}, {.duration = 1.0e6f, .ease = Ease::InOutQuad});
            break;
        default:
            tween::LookAt(t, {f, 0.0f, -f}, {.duration = 1.0e6f}, AxisConstraint::Y);
            break;
        }
    }
}

void RunFrames(benchmark::State& state, World& world, std::vector<CharacterAnimBeh*>* drivers) {
    int frame = 0;
    for (int i = 0; i < 60; ++i)
        world.Step(kFrame); // bind, load and settle outside the timing
    for (auto _ : state) {
        // Starting the animations is part of the timed frame; the 60 warm-up steps run without any
        // switch.
        if (drivers) Switch(*drivers, frame);
        world.Step(kFrame);
        ++frame;
    }
    state.SetLabel("per frame");
}

void BM_EmptyFrame(benchmark::State& state) {
    World world;
    RunFrames(state, world, nullptr);
}

void BM_Characters20(benchmark::State& state) {
    if (!ContentPresent()) return state.SkipWithError("the character content is not generated");
    Log::SetStderrEnabled(false);
    World world;
    auto drivers = AddCharacters(20);
    if (drivers.size() != 20) return state.SkipWithError("the characters could not be built");
    RunFrames(state, world, &drivers);
}

void BM_Tweens200(benchmark::State& state) {
    World world;
    AddTweens(200);
    RunFrames(state, world, nullptr);
    // A tween that finished early would make later frames cheaper, so the result is reported as an
    // error unless all 200 are still there.
    if (world.Service<TweenManager>().Count() != 200) state.SkipWithError("tweens ended early");
}

void BM_Characters20AndTweens200(benchmark::State& state) {
    if (!ContentPresent()) return state.SkipWithError("the character content is not generated");
    Log::SetStderrEnabled(false);
    World world;
    auto drivers = AddCharacters(20);
    if (drivers.size() != 20) return state.SkipWithError("the characters could not be built");
    AddTweens(200);
    RunFrames(state, world, &drivers);
}

} // namespace

BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Characters20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tweens200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Characters20AndTweens200)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

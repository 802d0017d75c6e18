// Cost of one frame of the loop with a number of idle components (hooks that do nothing),
// on the headless clock. Run: build/release/bench/bench_FrameLoopBench
#include "platform/core/Component.h"
#include "platform/core/World.h"

#include <benchmark/benchmark.h>

namespace {

class Idle : public engine::Component {
    ENGINE_COMPONENT(Idle)
protected:
    void Update() override {}
    void FixedUpdate() override {}
    void LateUpdate() override {}
};

void BM_FrameWithIdleComponents(benchmark::State& state) {
    engine::World world;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto& o = engine::GameObject::Create("idle");
        o.AddComponent<Idle>();
    }
    world.Step(1.0 / 60.0); // run the start hooks outside the measurement
    for (auto _ : state) world.Step(1.0 / 60.0);
    state.SetItemsProcessed(state.iterations());
    state.counters["components"] = count;
}
BENCHMARK(BM_FrameWithIdleComponents)->Arg(0)->Arg(100)->Arg(1000);

// The same objects nested ten deep, to see that activation and hook walks do not depend on depth.
void BM_FrameWithNestedIdleComponents(benchmark::State& state) {
    engine::World world;
    const int count = static_cast<int>(state.range(0));
    engine::Transform* parent = nullptr;
    for (int i = 0; i < count; ++i) {
        auto& o = engine::GameObject::Create("idle");
        if (parent && i % 10 != 0) o.GetTransform().SetParent(parent);
        parent = &o.GetTransform();
        o.AddComponent<Idle>();
    }
    world.Step(1.0 / 60.0);
    for (auto _ : state) world.Step(1.0 / 60.0);
    state.counters["components"] = count;
}
BENCHMARK(BM_FrameWithNestedIdleComponents)->Arg(1000);

} // namespace

BENCHMARK_MAIN();

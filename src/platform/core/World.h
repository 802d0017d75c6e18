#pragma once

#include "platform/core/FrameSystem.h"
#include "platform/core/GameObject.h"
#include "platform/core/Input.h"
#include "platform/core/RoutineScheduler.h"
#include "platform/core/Scene.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

class Component;
class GameObject;
class SceneLoader;
struct ParsedScene;

struct WorldSettings {
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    // Headless runs apply a background scene load at the end of the frame that asked for
    // it (waiting for the worker), so that the same taps give the same frames.
    bool deterministicLoads = true;
    // For runs that draw nothing: animators write only the nodes whose pose something reads
    // (see Animator), with the same outcomes as writing them all.
    bool animateOnlyWhatIsRead = false;
};

// Something a world owns for its whole life and finds by type (the physics world, the tween
// manager, the renderer). Created on first use.
class WorldService {
public:
    virtual ~WorldService() = default;
};

// The scene tree, the frame loop and the clocks. One world is current at a time; the
// static facades (Time, Input, GameObject::Create, Destroy) act on it.
class World {
public:
    explicit World(WorldSettings settings = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World& Current();
    static bool HasCurrent();

    // --- objects ---------------------------------------------------------------
    // A new root object in `scene` (the active scene when null).
    GameObject& CreateObject(std::string name, Scene* scene = nullptr);
    // Destruction happens at the end of the frame, or once `delaySeconds` of game time passed.
    void Destroy(GameObject& object, float delaySeconds = 0.0f);
    void Destroy(Component& component, float delaySeconds = 0.0f);
    // Moves the object's root into the scene that survives scene loads.
    void DontDestroyOnLoad(GameObject& object);
    // Destroys at once, hooks included. Not for use while the frame walks components.
    void DestroyImmediate(GameObject& object);
    size_t ObjectCount() const { return objects.size(); }
    // Components the frame walks (destroyed ones leave the count at the end of their frame).
    size_t ComponentCount() const { return components.size(); }
    // All objects of every loaded scene, roots first in scene order, each tree depth first.
    template <class F>
    void ForEachObject(bool includeInactive, F&& visit);

    // --- scenes ----------------------------------------------------------------
    Scene& ActiveScene() { return *activeScene; }
    Scene& SurvivorScene() { return *survivorScene; }
    Scene& CreateScene(std::string name, int buildIndex = -1);
    void SetActiveScene(Scene& scene) { activeScene = &scene; }
    // Scene files by build index, as asset paths ("Scenes/Main.json").
    void SetBuildList(std::vector<std::string> scenePaths);
    const std::vector<std::string>& BuildList() const { return buildList; }
    // Opens the scene at `buildIndex` now (used for the first scene at start).
    // Returns false and logs when the file is missing or broken.
    bool LoadScene(int buildIndex);
    // Reads and parses the scene on a worker thread; at the end of a later frame (the same
    // frame with deterministic loads) every object that does not survive loads is destroyed,
    // the new scene is built and the scene-loaded listeners run.
    // `readAlongside` runs on the worker after the parse (see SceneLoader::Begin).
    void LoadSceneAsync(int buildIndex, std::function<void(const ParsedScene&)> readAlongside = {});
    bool IsLoadingScene() const;
    using SceneLoadedListener = std::function<void(Scene&)>;
    int AddSceneLoadedListener(SceneLoadedListener listener);
    void RemoveSceneLoadedListener(int id);

    // --- frame loop ------------------------------------------------------------
    // Runs one frame that lasted `unscaledDeltaSeconds` of real time.
    void Step(double unscaledDeltaSeconds);
    void SetInputSource(InputSource* source) { inputSource = source; }
    const InputFrame& CurrentInput() const { return input; }
    // For tests and tools: adds to this frame's input (call before Step to affect it).
    InputFrame& PendingInput() { return injectedInput; }
    RoutineScheduler& Routines() { return routines; }
    void AddSystem(FrameSystem& system);
    void RemoveSystem(FrameSystem& system);

    template <class S>
    S& Service() {
        auto it = services.find(typeid(S));
        if (it == services.end()) it = services.emplace(typeid(S), std::make_unique<S>(*this)).first;
        return static_cast<S&>(*it->second);
    }
    template <class S>
    S* FindService() {
        auto it = services.find(typeid(S));
        return it == services.end() ? nullptr : static_cast<S*>(it->second.get());
    }

    // --- clocks ----------------------------------------------------------------
    float DeltaTime() const { return inFixedStep ? settings.fixedDeltaTime : deltaTime; }
    float UnscaledDeltaTime() const { return unscaledDeltaTime; }
    double GameTime() const { return inFixedStep ? fixedTime : gameTime; }
    double RealTime() const { return realTime; }
    double FixedTime() const { return fixedTime; }
    float FixedDeltaTime() const { return settings.fixedDeltaTime; }
    float TimeScale() const { return timeScale; }
    void SetTimeScale(float scale) { timeScale = scale < 0.0f ? 0.0f : scale; }
    int FrameCount() const { return frameCount; }
    int TargetFrameRate() const { return targetFrameRate; }
    void SetTargetFrameRate(int fps) { targetFrameRate = fps; }
    bool InFixedStep() const { return inFixedStep; }
    const WorldSettings& Settings() const { return settings; }

    // Runs `call` inside a guard: a failure is logged with `what` and swallowed.
    template <class F>
    void Guarded(std::string_view what, const Component* component, F&& call);
    static void LogFailure(std::string_view what, const Component* component, std::exception_ptr error);

    // --- used by GameObject, Transform and Component -----------------------------
    void Reparent(GameObject& object, Transform* newParent);
    void RefreshActivation(GameObject& root);
    void OnComponentEnabledChanged(Component& component);
    // Runs the created hook and, when active and enabled, the enabled hook.
    void AwakeComponent(Component& component);
    void RegisterComponent(Component& component);

private:
    friend class GameObject;
    void RunStarts();
    void ForEachBehaviour(const char* hook, void (Component::*method)(), unsigned hookBit);
    void ProcessDestruction();
    void DestroyNow(GameObject& object);
    void DestroyComponentNow(Component& component);
    // Takes a destroyed component out of the frame's list (its slot is emptied at once and the
    // list compacted later, outside any walk).
    void ForgetComponent(Component& component);
    void CompactComponents();
    void FreeObject(GameObject& object);
    void ApplyFinishedSceneLoad(bool wait);
    void RemoveRoot(GameObject& object);
    void CallEnable(Component& component);
    void CallDisable(Component& component);

    WorldSettings settings;
    World* previous = nullptr;

    std::vector<std::unique_ptr<Scene>> scenes;
    Scene* survivorScene = nullptr;
    Scene* activeScene = nullptr;
    std::vector<std::unique_ptr<GameObject>> objects;
    std::vector<Component*> components;
    // The components that have each hook (FixedUpdate, Update, LateUpdate), in the order of
    // `components`: the frame walks only these, not every collider, body and joint.
    std::vector<Component*> hooked[3];
    bool componentsNeedCompaction = false;

    struct PendingDestroy {
        std::shared_ptr<Liveness> life;
        GameObject* object = nullptr;
        Component* component = nullptr;
        double dueTime = 0.0;
    };
    std::vector<PendingDestroy> pendingDestroys;
    std::vector<PendingDestroy> dueDestroys;
    // RefreshActivation's walk, kept between calls (building a level sets every object's parent).
    std::vector<GameObject*> activationWalk;

    std::vector<std::string> buildList;
    std::unique_ptr<SceneLoader> sceneLoader;
    struct ListenerEntry {
        int id;
        SceneLoadedListener listener;
    };
    std::vector<ListenerEntry> sceneLoadedListeners;
    int nextListenerId = 1;

    std::vector<FrameSystem*> systems;
    std::unordered_map<std::type_index, std::unique_ptr<WorldService>> services;
    RoutineScheduler routines;

    InputSource* inputSource = nullptr;
    InputFrame input;
    InputFrame injectedInput;

    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    double gameTime = 0.0;
    double realTime = 0.0;
    double fixedTime = 0.0;
    double fixedAccumulator = 0.0;
    float timeScale = 1.0f;
    int frameCount = 0;
    int targetFrameRate = -1;
    bool inFixedStep = false;
    bool pendingStarts = false;
};

template <class F>
void World::Guarded(std::string_view what, const Component* component, F&& call) {
    try {
        call();
    } catch (...) {
        LogFailure(what, component, std::current_exception());
    }
}

template <class F>
void World::ForEachObject(bool includeInactive, F&& visit) {
    for (auto& scene : scenes) {
        std::vector<GameObject*> roots = scene->RootObjects();
        for (GameObject* root : roots)
            root->VisitSubtree(includeInactive, [&](GameObject& o) {
                visit(o);
                return true;
            });
    }
}

// Requests destruction of an object or a component in the current world.
void Destroy(GameObject& object, float delaySeconds = 0.0f);
void Destroy(Component& component, float delaySeconds = 0.0f);
void DontDestroyOnLoad(GameObject& object);

} // namespace engine

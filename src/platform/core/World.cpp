/*
 * Holds the game objects and scenes of a running game and drives them through frames, with one
 * world current at a time. CreateObject and RegisterComponent enter things into lists addressed by
 * stored indices; Step walks those lists through input, starts, fixed steps, updates, animation
 * and drawing, and leaves queued destruction and finished scene loads until its own walks are
 * over. ForgetComponent only blanks a component's slots, and CompactComponents closes the gaps
 * later and renumbers what is left. Activation is kept twice, as the wanted state and as
 * enabledCalled, and the hooks run where the two differ.
 */
#include "platform/core/World.h"

#include "platform/Log.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneLoader.h"
#include "platform/resources/TreeBuilder.h"

#include <algorithm>
#include <stdexcept>

namespace engine {
namespace {
World* currentWorld = nullptr;
}

// Worlds nest: the one that was current is remembered here and put back by the destructor, so
// nested worlds must be destroyed in the reverse order of their creation.
World::World(WorldSettings settings) : settings(settings) {
    previous = currentWorld;
    currentWorld = this;
    // Build index -1 matches no entry of the build list, so LoadScene cannot take either of these
    // scenes for one it loaded. Both must exist before the first CreateObject, which falls back on
    // activeScene.
    survivorScene = &CreateScene("DontDestroyOnLoad", -1);
    activeScene = &CreateScene("Untitled", -1);
    sceneLoader = std::make_unique<SceneLoader>();
}

World::~World() {
    // Tear down as a scene unload would: every component gets its disabled and destroyed hooks.
    for (auto& o : objects) o->destroyRequested = true;
    // Collected into a copy because DestroyNow takes each root out of its scene's own list. The
    // marks set above make Destroy and DestroyImmediate ignore objects that hooks ask to destroy
    // meanwhile.
    std::vector<GameObject*> roots;
    for (auto& scene : scenes)
        for (GameObject* root : scene->RootObjects()) roots.push_back(root);
    for (GameObject* root : roots) DestroyNow(*root);
    // Services and the scene loader go after the objects, so they are still there while the
    // destroy hooks run.
    objects.clear();
    services.clear();
    sceneLoader.reset();
    currentWorld = previous;
}

World& World::Current() {
    if (!currentWorld) throw std::logic_error("no world is current");
    return *currentWorld;
}

bool World::HasCurrent() { return currentWorld != nullptr; }

// Builds the place from its parts, such as "Exception in Update of Mover on 'Ball': " and the
// message; without a component it is just "Exception in drawing: ". The exception is thrown again
// to get at its message, so `error` must hold one. Anything not derived from std::exception is
// logged without a message.
void World::LogFailure(std::string_view what, const Component* component, std::exception_ptr error) {
    std::string where(what);
    if (component) {
        where += " of ";
        where += component->TypeName();
        if (component->HasOwner()) where += " on '" + component->GetGameObject().Name() + "'";
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Log::Write("Exception in " + where + ": " + e.what());
    } catch (...) {
        Log::Write("Exception in " + where);
    }
}

// ---------------------------------------------------------------- objects

Scene& World::CreateScene(std::string name, int buildIndex) {
    // Scenes are held by pointer, so a Scene reference stays valid when the list grows or other
    // scenes are erased from it.
    scenes.push_back(std::unique_ptr<Scene>(new Scene(std::move(name), buildIndex)));
    return *scenes.back();
}

// A new object starts as a root of its scene, the active one when none is given; Reparent moves it
// under a parent later. worldIndex is its place in `objects`, which FreeObject relies on to find
// it without a search.
GameObject& World::CreateObject(std::string name, Scene* scene) {
    auto object = std::unique_ptr<GameObject>(new GameObject(std::move(name)));
    GameObject& ref = *object;
    ref.scene = scene ? scene : activeScene;
    ref.scene->roots.push_back(&ref);
    ref.worldIndex = objects.size();
    objects.push_back(std::move(object));
    return ref;
}

void World::RemoveRoot(GameObject& object) {
    if (!object.scene) return;
    auto& roots = object.scene->roots;
    roots.erase(std::remove(roots.begin(), roots.end(), &object), roots.end());
}

// Moves the links only: an object is either in its parent's children or in its scene's roots, not
// in both. Local pose and dirty marks are left to Transform::SetParent, which reads the world pose
// before this call and marks the transform dirty after it.
void World::Reparent(GameObject& object, Transform* newParent) {
    Transform& t = object.GetTransform();
    if (t.parent) {
        t.parent->DetachChild(&t);
    } else {
        RemoveRoot(object);
    }
    t.parent = newParent;
    // A child takes its parent's scene, while an object that becomes a root stays in the scene it
    // was in.
    Scene* newScene = newParent ? newParent->GetGameObject().scene : object.scene;
    if (newParent) {
        newParent->AttachChild(&t);
    } else {
        newScene->roots.push_back(&object);
    }
    if (newScene != object.scene) {
        object.VisitSubtree(true, [&](GameObject& o) {
            o.scene = newScene;
            return true;
        });
    }
    // activeInHierarchy depends on the parent, so a move under an inactive parent disables the
    // subtree's components and a move out of one can enable them.
    RefreshActivation(object);
}

void World::DontDestroyOnLoad(GameObject& object) {
    GameObject& root = object.GetTransform().Root().GetGameObject();
    // Leaving early here keeps a tree that already survives from being listed twice among the
    // roots.
    if (root.scene == survivorScene) return;
    RemoveRoot(root);
    survivorScene->roots.push_back(&root);
    root.VisitSubtree(true, [&](GameObject& o) {
        o.scene = survivorScene;
        return true;
    });
}

void World::RegisterComponent(Component& component) {
    if (component.registered) return;
    component.registered = true;
    component.frameHooks = component.FrameHooks();
    component.worldSlot = components.size();
    components.push_back(&component);
    if (component.HasOwner()) component.GetTransform().PoseReadersChanged();
    // Bit h of frameHooks files the component in hooked[h]. ForEachBehaviour reads list 0 for
    // fixed updates, 1 for updates and 2 for late updates, so the hook constants must keep to that
    // bit order. The slot is stored so that ForgetComponent can blank the entry without a search.
    for (unsigned h = 0; h < 3; ++h)
        if (component.frameHooks & (1u << h)) {
            component.hookSlots[h] = hooked[h].size();
            hooked[h].push_back(&component);
        }
}

void World::AwakeComponent(Component& component) {
    if (!component.awoken) {
        component.awoken = true;
        Guarded("Awake", &component, [&] { component.Awake(); });
    }
    // Awake may already have led to OnEnable, by switching the component off and on for instance;
    // enabledCalled keeps the hook from running twice.
    if (component.IsActiveAndEnabled() && !component.enabledCalled && component.IsAlive()) CallEnable(component);
}

void World::CallEnable(Component& component) {
    component.GetTransform().PoseReadersChanged();
    // Set before the hook runs, so that an OnEnable that disables its own component is seen as
    // enabled and gets its OnDisable.
    component.enabledCalled = true;
    pendingStarts = pendingStarts || !component.started;
    Guarded("OnEnable", &component, [&] { component.OnEnable(); });
}

void World::CallDisable(Component& component) {
    component.GetTransform().PoseReadersChanged();
    component.enabledCalled = false;
    Guarded("OnDisable", &component, [&] { component.OnDisable(); });
}

void World::OnComponentEnabledChanged(Component& component) {
    // A component that has not awoken is caught up by AwakeComponent, and one being destroyed gets
    // its OnDisable from the destroying method.
    if (!component.awoken || component.destroyRequested) return;
    bool shouldBeEnabled = component.IsActiveAndEnabled();
    if (shouldBeEnabled && !component.enabledCalled) CallEnable(component);
    if (!shouldBeEnabled && component.enabledCalled) CallDisable(component);
}

void World::RefreshActivation(GameObject& root) {
    // Recompute activeInHierarchy for the subtree, then call the hooks of every component
    // whose state changed, parents first.
    // The walk calls no hooks, so its list can be reused; `changed` is walked while hooks run.
    std::vector<Component*> changed;
    std::vector<GameObject*>& stack = activationWalk;
    stack.assign(1, &root);
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        Transform* parent = o->GetTransform().Parent();
        bool parentActive = parent ? parent->GetGameObject().activeInHierarchy : true;
        // The parent's value is already up to date, because a node is pushed only after its parent
        // was worked out. An object with activeSelf true under an inactive parent comes out
        // inactive.
        o->activeInHierarchy = o->activeSelf && parentActive;
        for (auto& c : o->components) {
            if (!c->awoken || c->destroyRequested) continue;
            if (c->IsActiveAndEnabled() != c->enabledCalled) changed.push_back(c.get());
        }
        const auto& kids = o->GetTransform().Children();
        // Pushed in reverse because the stack hands out the last one first: for children A and B,
        // B goes in before A, so A and its subtree are walked first.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&(*it)->GetGameObject());
    }
    // The state is compared again for each component, so one that an earlier hook has already
    // brought into line gets no second call.
    for (Component* c : changed) OnComponentEnabledChanged(*c);
}

// Only queues the object, which stays alive and keeps getting its hooks until ProcessDestruction.
// Requested at game time 10 with a delay of 0.5, it goes at the end of the first frame whose
// gameTime reaches 10.5. A negative delay counts as zero. The same object may be queued more than
// once, as destroyRequested is not set here.
void World::Destroy(GameObject& object, float delaySeconds) {
    if (object.destroyRequested || !object.IsAlive()) return;
    pendingDestroys.push_back({object.Life(), &object, nullptr, gameTime + std::max(0.0f, delaySeconds)});
}

void World::Destroy(Component& component, float delaySeconds) {
    if (component.destroyRequested || !component.IsAlive()) return;
    pendingDestroys.push_back({component.Life(), nullptr, &component, gameTime + std::max(0.0f, delaySeconds)});
}

void World::ProcessDestruction() {
    // Destroyed hooks may request more destruction; keep going until nothing is due.
    while (true) {
        dueDestroys.clear();
        // Entries not yet due move to the front and those due to the back, each in request order.
        // The due ones are taken out before any hook runs, since hooks add to pendingDestroys; an
        // entry added with no delay is due at once and goes in the next round of this loop.
        auto split = std::stable_partition(pendingDestroys.begin(), pendingDestroys.end(),
                                           [&](const PendingDestroy& p) { return p.dueTime > gameTime; });
        dueDestroys.assign(split, pendingDestroys.end());
        pendingDestroys.erase(split, pendingDestroys.end());
        if (dueDestroys.empty()) break;
        for (PendingDestroy& p : dueDestroys) {
            // Looked at before the raw pointers: an earlier entry of this batch may have freed the
            // target, as when an object was queued twice or went with its parent.
            if (!p.life->alive) continue;
            if (p.object && !p.object->destroyRequested) DestroyNow(*p.object);
            if (p.component && !p.component->destroyRequested) DestroyComponentNow(*p.component);
        }
    }
    CompactComponents();
}

void World::DestroyComponentNow(Component& component) {
    component.destroyRequested = true;
    // The order matters: the hooks run while the component still counts as alive, then its
    // routines stop and its list slots are blanked, and only then does erasing it from the owner
    // free it.
    if (component.enabledCalled) CallDisable(component);
    if (component.awoken) Guarded("OnDestroy", &component, [&] { component.OnDestroy(); });
    routines.StopAll(component);
    MarkDead(*component.Life());
    ForgetComponent(component);
    GameObject& owner = component.GetGameObject();
    auto& list = owner.components;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == &component; }),
               list.end());
}

// Blanks the slots instead of erasing them, so the indices of other components, and of a walk
// going on over these lists, stay right until CompactComponents.
void World::ForgetComponent(Component& component) {
    if (!component.registered) return;
    const std::size_t slot = component.worldSlot;
    if (slot < components.size() && components[slot] == &component) {
        components[slot] = nullptr;
        componentsNeedCompaction = true;
    }
    for (unsigned h = 0; h < 3; ++h) {
        const std::size_t at = component.hookSlots[h];
        if ((component.frameHooks & (1u << h)) && at < hooked[h].size() && hooked[h][at] == &component)
            hooked[h][at] = nullptr;
    }
}

void World::CompactComponents() {
    if (!componentsNeedCompaction) return;
    componentsNeedCompaction = false;
    std::size_t kept = 0;
    for (Component* c : components) {
        if (!c) continue;
        // Packs in place, which works because `kept` never passes the read position. From {A,
        // null, C}, C moves to slot 1 and the list shrinks to two.
        c->worldSlot = kept;
        components[kept++] = c;
    }
    components.resize(kept);
    for (unsigned h = 0; h < 3; ++h) {
        std::vector<Component*>& list = hooked[h];
        kept = 0;
        for (Component* c : list) {
            if (!c) continue;
            c->hookSlots[h] = kept;
            list[kept++] = c;
        }
        list.resize(kept);
    }
}

// Works in passes over the whole subtree: mark, disable, call OnDestroy, mark dead, unlink, free.
// An OnDestroy hook therefore finds the rest of the subtree disabled but still in memory.
void World::DestroyNow(GameObject& object) {
    std::vector<GameObject*> subtree;
    object.VisitSubtree(true, [&](GameObject& o) {
        subtree.push_back(&o);
        return true;
    });
    // Marked before the first hook, so that a hook asking to destroy an object of this subtree is
    // ignored.
    for (GameObject* o : subtree) o->destroyRequested = true;
    for (GameObject* o : subtree)
        for (auto& c : o->components) {
            c->destroyRequested = true;
            if (c->enabledCalled) CallDisable(*c);
        }
    for (GameObject* o : subtree)
        for (size_t i = 0; i < o->components.size(); ++i) {
            Component* c = o->components[i].get();
            if (c->awoken) Guarded("OnDestroy", c, [&] { c->OnDestroy(); });
        }
    for (GameObject* o : subtree) {
        for (auto& c : o->components) {
            MarkDead(*c->Life());
            routines.StopAll(*c);
            ForgetComponent(*c);
        }
        MarkDead(*o->Life());
    }
    // Only the link to the outside is cut; the links within the subtree go with the objects.
    Transform& t = object.GetTransform();
    if (t.parent) {
        t.parent->DetachChild(&t);
        t.parent = nullptr;
    } else {
        RemoveRoot(object);
    }
    // Free children before parents so that no transform points at freed memory.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) FreeObject(**it);
}

void World::FreeObject(GameObject& object) {
    size_t index = object.worldIndex;
    std::unique_ptr<GameObject> owned = std::move(objects[index]);
    // The last object fills the gap, so removal moves one entry whatever the size. Freeing index 2
    // of 5 puts the object from index 4 at 2 and corrects its worldIndex; the order of `objects`
    // therefore means nothing.
    if (index != objects.size() - 1) {
        objects[index] = std::move(objects.back());
        objects[index]->worldIndex = index;
    }
    objects.pop_back();
    owned->components.clear();
}

// ---------------------------------------------------------------- frame loop

void World::AddSystem(FrameSystem& system) {
    systems.push_back(&system);
    // Systems with an equal Order keep the order in which they were added.
    std::stable_sort(systems.begin(), systems.end(),
                     [](FrameSystem* a, FrameSystem* b) { return a->Order() < b->Order(); });
}

void World::RemoveSystem(FrameSystem& system) {
    systems.erase(std::remove(systems.begin(), systems.end(), &system), systems.end());
}

void World::RunStarts() {
    if (!pendingStarts) return;
    // Cleared before the walk, so that a component enabled by a Start hook can set it again. One
    // skipped below for being inactive is not lost: CallEnable sets the flag when it is enabled.
    pendingStarts = false;
    size_t count = components.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = components[i];
        if (!c || c->started || c->destroyRequested) continue;
        if (!c->IsActiveAndEnabled()) continue;
        c->started = true;
        Guarded("Start", c, [&] { c->Start(); });
    }
    // Components enabled by a Start hook wait for the next start pass.
}

void World::ForEachBehaviour(const char* hook, void (Component::*method)(), unsigned hookBit) {
    const std::vector<Component*>& list = hooked[hookBit == kFixedUpdateHook ? 0 : hookBit == kUpdateHook ? 1 : 2];
    // Components added during the walk are not visited: they have not started yet.
    size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = list[i];
        if (!c || !c->started || c->destroyRequested || !c->IsActiveAndEnabled())
            continue;
        Guarded(hook, c, [&] { (c->*method)(); });
    }
}

// Runs one whole frame. This world is current for its length and the former one is put back at the
// end, so several worlds can be stepped in turn.
void World::Step(double unscaledDeltaSeconds) {
    World* outer = currentWorld;
    currentWorld = this;
    ++frameCount;
    unscaledDeltaTime = static_cast<float>(unscaledDeltaSeconds);
    realTime += unscaledDeltaSeconds;
    // The cap applies before timeScale and leaves realTime alone. With a maximum of 0.1 s and a
    // timeScale of 2, a frame of 0.5 s advances gameTime by 0.2 s and realTime by 0.5 s. The cap
    // also limits how many fixed steps a slow frame can cause.
    float capped = std::min(unscaledDeltaTime, settings.maximumDeltaTime);
    deltaTime = capped * timeScale;
    gameTime += deltaTime;
    // Routines started from now on count their waits from this frame's clocks.
    routines.SetClocks(gameTime, realTime, frameCount);

    // 1. input
    input = injectedInput;
    // Injected input lasts for one frame.
    injectedInput.Clear();
    if (inputSource) inputSource->Poll(frameCount, input);

    // 2. starts, then the fixed steps that the accumulated game time holds
    RunStarts();
    fixedAccumulator += deltaTime;
    // A small tolerance so that 0.02 s of accumulated float time counts as a full step.
    const double step = settings.fixedDeltaTime;
    while (fixedAccumulator + 1e-7 >= step) {
        // With steps of 0.02 s, 0.05 s accumulated gives two steps and carries 0.01 s over. A step
        // let through by the tolerance leaves a tiny negative rest, which the next frame makes up,
        // so no time is gained.
        fixedAccumulator -= step;
        fixedTime += step;
        inFixedStep = true;
        ForEachBehaviour("FixedUpdate", &Component::FixedUpdate, kFixedUpdateHook);
        for (size_t i = 0; i < systems.size(); ++i) {
            FrameSystem* s = systems[i];
            Guarded("the physics step", nullptr, [&] { s->PhysicsStep(settings.fixedDeltaTime); });
        }
        inFixedStep = false;
    }

    // 3. starts of components created since, then the frame hooks
    RunStarts();
    ForEachBehaviour("Update", &Component::Update, kUpdateHook);

    // 4. routines, tweens and animators
    routines.ResumeTimed();
    for (size_t i = 0; i < systems.size(); ++i) {
        FrameSystem* s = systems[i];
        Guarded("an animation system", nullptr, [&] { s->Animate(deltaTime); });
    }

    // 5. late hooks
    ForEachBehaviour("LateUpdate", &Component::LateUpdate, kLateUpdateHook);

    // 6. drawing
    for (size_t i = 0; i < systems.size(); ++i) {
        FrameSystem* s = systems[i];
        Guarded("drawing", nullptr, [&] { s->Draw(); });
    }

    // 7. end of frame: routines, destruction, finished scene loads
    routines.ResumeEndOfFrame();
    // After the end-of-frame routines, so that what they destroy without delay goes in this same
    // frame, and before the scene load, which tears down whole scenes.
    ProcessDestruction();
    ApplyFinishedSceneLoad(settings.deterministicLoads);
    currentWorld = outer;
}

// ---------------------------------------------------------------- scenes

void World::SetBuildList(std::vector<std::string> scenePaths) { buildList = std::move(scenePaths); }

int World::AddSceneLoadedListener(SceneLoadedListener listener) {
    int id = nextListenerId++;
    sceneLoadedListeners.push_back({id, std::move(listener)});
    return id;
}

// Removing an id that is not listed does nothing.
void World::RemoveSceneLoadedListener(int id) {
    sceneLoadedListeners.erase(std::remove_if(sceneLoadedListeners.begin(), sceneLoadedListeners.end(),
                                              [&](const ListenerEntry& e) { return e.id == id; }),
                               sceneLoadedListeners.end());
}

bool World::IsLoadingScene() const { return sceneLoader->Busy(); }

void World::LoadSceneAsync(int buildIndex, std::function<void(const ParsedScene&)> readAlongside) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList.size())) {
        Log::Write("Scene with build index " + std::to_string(buildIndex) +
                   " couldn't be loaded because it is not in the build list");
        return;
    }
    sceneLoader->Begin(buildIndex, buildList[static_cast<size_t>(buildIndex)], std::move(readAlongside));
}

// Parses and swaps the scene within the call, so the old scene's objects are gone when it returns,
// whereas LoadSceneAsync leaves the swap to the end of a frame.
bool World::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList.size())) {
        Log::Write("Scene with build index " + std::to_string(buildIndex) +
                   " couldn't be loaded because it is not in the build list");
        return false;
    }
    sceneLoader->ParseNow(buildIndex, buildList[static_cast<size_t>(buildIndex)]);
    ApplyFinishedSceneLoad(true);
    return activeScene->BuildIndex() == buildIndex;
}

void World::ApplyFinishedSceneLoad(bool wait) {
    std::unique_ptr<ParsedScene> parsed = sceneLoader->TakeFinished(wait);
    if (!parsed) return;
    if (!parsed->error.empty()) {
        Log::Write(parsed->error);
        return;
    }
    // Build the new scene before anything is torn down, so that a broken file leaves the
    // running scene as it was. Building runs no hooks.
    Scene* previousActive = activeScene;
    Scene& scene = CreateScene(parsed->name, parsed->buildIndex);
    // Active before building starts and during the teardown below, so objects that hooks create
    // without naming a scene land in the new scene and not in one about to go.
    activeScene = &scene;
    TreeBuilder builder(scene);
    try {
        for (const auto& node : parsed->objects) builder.Build(node, parsed->file, nullptr);
        builder.BindReferences();
    } catch (const ContentError& e) {
        Log::Write(std::string("Scene load failed: ") + e.what());
        // The builder gives up what it built before its scene is erased, and the former scene
        // becomes active again.
        builder.Abandon();
        scenes.erase(std::remove_if(scenes.begin(), scenes.end(),
                                    [&](const std::unique_ptr<Scene>& s) { return s.get() == &scene; }),
                     scenes.end());
        activeScene = previousActive;
        return;
    }
    // Single mode: everything that does not survive goes, with its hooks.
    std::vector<GameObject*> doomed;
    for (auto& s : scenes)
        if (s.get() != survivorScene && s.get() != &scene)
            for (GameObject* root : s->RootObjects()) doomed.push_back(root);
    for (GameObject* root : doomed)
        if (root->IsAlive()) DestroyNow(*root);
    // Erased only after their objects, because DestroyNow still takes each root out of its scene's
    // list.
    scenes.erase(std::remove_if(scenes.begin(), scenes.end(),
                                [&](const std::unique_ptr<Scene>& s) {
                                    return s.get() != survivorScene && s.get() != &scene;
                                }),
                 scenes.end());
    CompactComponents();
    // The new scene's components awaken only now, when the old scene is gone.
    builder.Awaken();
    // Listeners may remove themselves (or add others) while being called.
    std::vector<ListenerEntry> snapshot = sceneLoadedListeners;
    for (auto& entry : snapshot) {
        // Ids are not reused, so a match means the same subscription. A listener removed by an
        // earlier one is skipped, and one added during the calls waits for the next load.
        bool stillSubscribed =
            std::any_of(sceneLoadedListeners.begin(), sceneLoadedListeners.end(),
                        [&](const ListenerEntry& e) { return e.id == entry.id; });
        if (stillSubscribed) Guarded("a scene-loaded listener", nullptr, [&] { entry.listener(scene); });
    }
}

void World::DestroyImmediate(GameObject& object) {
    if (object.IsAlive() && !object.destroyRequested) DestroyNow(object);
    CompactComponents();
}

// ---------------------------------------------------------------- facades

void Destroy(GameObject& object, float delaySeconds) { World::Current().Destroy(object, delaySeconds); }
// These free functions act on whichever world is current, which during Step is the one being
// stepped, and throw std::logic_error when there is none.
void Destroy(Component& component, float delaySeconds) { World::Current().Destroy(component, delaySeconds); }
void DontDestroyOnLoad(GameObject& object) { World::Current().DontDestroyOnLoad(object); }

} // namespace engine

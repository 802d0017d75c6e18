#pragma once

#include "platform/anim/AnimatorController.h"
#include "platform/anim/StateMachineBehaviour.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AnimatableProperties;

// Plays an animator controller on the node it sits on and the nodes below it: the state
// machine (triggers, transitions with cross-fades), the sampled clips, animation events,
// state behaviours and root motion. The world's AnimatorSystem updates every enabled animator
// once per frame, after the tweens. Scene fields: "controller" (asset path),
// "applyRootMotion" and "unscaledTime" (bool, default false).
//
// Each time the animator becomes enabled it starts over: the default state from its first
// frame, every trigger cleared. While disabled it leaves the nodes as they are.
//
// In a world whose settings ask for it (a run that draws nothing), the animator writes every
// frame only the nodes whose pose a component reads: a node with an enabled collider, a dynamic
// body, a joint to one or any other component that needs its pose below it (see
// Component::NeedsCurrentPose). A node that only a reference may read (Transform::MarkPoseRead:
// a hand the ball may be put into), and the nodes above it, are written when something reads or
// sets a pose at or below them (Transform::SetPoseOwed); the other nodes keep the pose they had.
// Before anything that reads poses changes below the animator (a component enabled, a body made
// dynamic, a child attached), the animator writes all it left out as this frame left it, so that
// every outcome is the one of a run that animates everything.
class Animator : public Component, private LazyPoseWriter {
    ENGINE_COMPONENT(Animator)
public:
    Animator();
    ~Animator() override;

    std::string controllerPath;
    bool applyRootMotion = false;
    // Runs on real time, not game time: a window that animates while the game is paused.
    bool unscaledTime = false;

    void Describe(FieldVisitor& visitor) override;

    // Replaces the controller (nullptr: none) and starts over in its default state. Creates
    // this animator's own instances of the controller's state behaviours.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    const std::shared_ptr<const AnimatorController>& Controller() const { return controller; }

    // Triggers stay set until a transition consumes them or they are reset. A name that is not
    // a trigger parameter of the controller changes nothing (and is logged).
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    void ResetAllTriggers();
    bool IsTriggerSet(std::string_view name) const;
    // The controller's parameters (empty without a controller).
    const std::vector<AnimatorParameter>& Parameters() const;

    // The state the machine is in: during a cross-fade, the state being faded into.
    // nullptr without a controller.
    const AnimatorState* CurrentState() const;
    std::string_view CurrentStateName() const;
    // The state being faded out of, while a cross-fade runs; else nullptr.
    const AnimatorState* FadingOutState() const;
    bool IsInTransition() const { return fadingOut.state >= 0; }
    // Time in the current state divided by its clip's length: 1 after one play, growing on.
    float NormalizedTime() const;
    // Jumps to `stateName` from its first frame, without a cross-fade. False if no such state.
    bool Play(std::string_view stateName);

    // While on, the motion of the controller's root-motion node (a node named "Root" unless
    // the controller says otherwise) moves this animator's own node instead, and that node
    // holds its rest pose.
    bool ApplyRootMotion() const { return applyRootMotion; }
    void SetApplyRootMotion(bool value) { applyRootMotion = value; }

    // This animator's instances of state behaviours of type T, over all states in order.
    template <class T> std::vector<std::shared_ptr<T>> GetBehaviours() const {
        std::vector<std::shared_ptr<T>> found;
        for (const auto& list : behaviours)
            for (const auto& b : list)
                if (auto typed = std::dynamic_pointer_cast<T>(b)) found.push_back(typed);
        return found;
    }

    // Binds the clips' tracks to the nodes again and takes their present poses as rest poses
    // (after the node tree was rebuilt). Binding otherwise happens once, at the first update.
    void Rebind();

    // One frame of `deltaTime` game seconds; called by the AnimatorSystem.
    void Evaluate(float deltaTime);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Binding;
    struct PlayingState {
        int state = -1;
        double time = 0.0;     // clip seconds since the state started (not wrapped)
        bool advanced = false; // false until its first frame: an event at 0 fires then
    };
    struct PendingEvent {
        const AnimationEvent* event;
        const AnimationClip* clip;
    };

    void Restart();
    void Bind();
    void StartTransition(const AnimatorTransition& transition);
    void ClearTrigger(int index);
    bool TryTransition();
    void Advance(PlayingState& playing, float deltaTime, std::vector<PendingEvent>& events);
    void WritePose(float fadeWeight);
    void WriteBinding(size_t index, const PlayingState& currentState, const PlayingState& fadingState,
                      float fadeWeight, bool holdRoot);
    // The value a binding takes in the pose of these states.
    glm::vec4 BindingValue(size_t index, TrackProperty property, const PlayingState& currentState,
                           const PlayingState& fadingState, float fadeWeight, bool holdRoot) const;
    // Sets a node's position, rotation or scale; with `onlyChanges`, leaves an equal one alone.
    static void SetPose(Transform& node, TrackProperty property, const glm::vec4& value, bool onlyChanges);
    // Looks the read bindings' nodes up again through their handles.
    void RecheckReadNodes();
    // Which bindings something reads (see the class comment), worked out again after a change.
    void FindReadBindings();
    // Writes the bindings skipped since the last frame, as that frame would have.
    void WriteSkipped();
    void PoseReadersChanged() override;
    void WriteOwedPoses() override;
    // Sets or clears the owed mark of the nodes at and below the bones written only on a read.
    void MarkOwed(bool owed);
    void StopLazyWriting();
    void MoveByRootMotion(float fadeWeight, const PlayingState& currentBefore,
                          const PlayingState& fadingBefore);
    void RunStateCallbacks();
    void DeliverEvents(const std::vector<PendingEvent>& events);
    glm::vec4 Sample(size_t binding, const PlayingState& playing) const;
    float SampleTime(const PlayingState& playing) const;
    Transform* ResolveNode(const std::string& path) const;

    std::shared_ptr<const AnimatorController> controller;
    std::vector<std::vector<std::shared_ptr<StateMachineBehaviour>>> behaviours; // per state
    std::vector<bool> triggers;
    int setTriggers = 0; // how many of `triggers` are set: none, in most frames
    PlayingState current;
    PlayingState fadingOut;
    double fadeElapsed = 0.0;
    float fadeDuration = 0.0f;
    std::vector<int> pendingEnter;
    std::vector<int> pendingExit;
    // Lent to each evaluation and event delivery in turn (BorrowedVector), so that frames with
    // animation events allocate nothing.
    std::vector<PendingEvent> eventStore;
    std::vector<Component*> receiverStore;

    std::vector<Binding> bindings;
    // For each state, for each binding: the clip's track for it, or nullptr.
    std::vector<std::vector<const NodeTrack*>> stateTracks;
    // The same shape: where each track's key search starts in the next frame.
    mutable std::vector<std::vector<std::uint32_t>> stateCursors;
    int rootBinding[2] = {-1, -1}; // position and rotation bindings of the root-motion node
    // Key cursors of the root-motion samples: [current, fading out][frame start, end][position,
    // rotation].
    std::uint32_t rootCursors[2][2][2] = {};
    // The root-motion node's tracks (or rest values) in one state, kept at hand for the current
    // state [0] and the one fading out [1]: a frame then reads no per-state table.
    struct RootTracks {
        int state = -1;
        const NodeTrack* track[2] = {nullptr, nullptr}; // position, rotation
        glm::vec4 rest[2] = {glm::vec4(0.0f), glm::vec4(0.0f)};
    };
    RootTracks rootTracks[2];
    bool bound = false;

    // Writing only what is read (see the class comment).
    bool lazy = false;
    bool readersChanged = true; // FindReadBindings is due before the next pose
    bool skippedAny = false;    // some binding was skipped since the last frame's pose
    // The bindings written every frame, with their node as of the last look-up through its handle
    // (null: gone). Kept side by side, so that a frame reads one small array, not each binding and
    // each node's handle: the nodes are looked up again only after an object was destroyed.
    struct PoseWrite {
        Transform* node = nullptr;
        std::uint32_t binding = 0;
        TrackProperty property = TrackProperty::Position;
    };
    std::vector<PoseWrite> readWrites;
    std::uint64_t checkedDeaths = 0; // DestroyedObjectCount() when the nodes were looked up
    // The topmost of the bones written only when read (binding indices), and whether their
    // subtrees carry the owed mark now (a read clears it; the next frame sets it again).
    std::vector<std::uint32_t> owedTops;
    bool owedMarked = false;
    // The pose the last frame wrote: its states, cross-fade weight and root-motion switch.
    PlayingState posedCurrent;
    PlayingState posedFading;
    float posedWeight = 1.0f;
    bool posedHoldRoot = false;
};

} // namespace engine

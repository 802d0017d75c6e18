/*
 * Plays the states of an AnimatorController on the nodes at and below the animator. Evaluate
 * drives a frame: it may start a transition, advances the clocks of the current and the fading
 * state, writes the blended pose, applies root motion, and only then runs state hooks and
 * animation events, since those may change the controller. Bind turns the clips' tracks into
 * bindings shared by all states, and runs again after SetController or Rebind. A lazy animator
 * writes just the bindings whose readers need them each frame and records the frame's clocks, from
 * which WriteSkipped can write the rest on demand.
 */
#include "platform/anim/Animator.h"

#include "platform/Log.h"
#include "platform/anim/AnimatableProperties.h"
#include "platform/anim/AnimatorSystem.h"
#include "platform/core/BorrowedVector.h"
#include "platform/core/World.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace engine {

// Makes the type known to the component registry under its own name.
ENGINE_REGISTER_COMPONENT(Animator);

// One animated property of one node, shared by the tracks of every state that animate it.
struct Animator::Binding {
    TrackProperty property = TrackProperty::Position;
    std::string floatName;
    // The node can be destroyed while the binding lives, so the writers test it before use.
    Ref<Transform> node;
    Ref<Component> owner;                       // the component that holds the float
    AnimatableProperties* properties = nullptr; // the same object, valid while `owner` is
    glm::vec4 rest{0.0f};                       // written by states whose clip leaves it alone
    bool read = true;     // written every frame (always, unless lazy)
    bool skipped = false; // not written every frame: written when something comes to read it
};

namespace {

// Weights at or beyond the ends return the input itself, without the rounding of a blend. In
// between, 0.25 from 2 to 6 gives 3; rotations go along the arc and are normalized again.
glm::vec4 Blend(TrackProperty property, const glm::vec4& from, const glm::vec4& to, float weight) {
    if (weight >= 1.0f) return to;
    if (weight <= 0.0f) return from;
    if (property == TrackProperty::Rotation)
        return FromQuat(glm::normalize(glm::slerp(ToQuat(from), ToQuat(to), weight)));
    return glm::mix(from, to, weight);
}

// The pose of the root-motion node relative to the animator's node, as one rigid move.
struct RootPose {
    glm::vec3 position{0.0f};
    // glm's constructor takes w first, so this is "no turn": a default RootPose is the identity,
    // which moveOf returns when nothing moved.
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// a⁻¹·b: the move that takes pose a to pose b, in a's frame.
RootPose Between(const RootPose& a, const RootPose& b) {
    glm::quat inverse = glm::inverse(a.rotation);
    return {inverse * (b.position - a.position), glm::normalize(inverse * b.rotation)};
}

// Chains two moves, the second given in the frame the first ends in. If the first goes 1 along x
// and turns 90 degrees about z, and the second goes 1 along x, the total is (1, 1, 0). Swapping
// the arguments gives another move.
RootPose Then(const RootPose& first, const RootPose& second) {
    return {first.position + first.rotation * second.position,
            glm::normalize(first.rotation * second.rotation)};
}

} // namespace

Animator::Animator() = default;
Animator::~Animator() = default;

// Only settings are visited. Triggers, clocks and the playing state are left out, and Restart sets
// them up anew.
void Animator::Describe(FieldVisitor& visitor) {
    visitor.Field("controller", controllerPath);
    visitor.Field("applyRootMotion", applyRootMotion);
    visitor.Field("unscaledTime", unscaledTime);
}

void Animator::Awake() {
    // A controller that was set from code before this wins over the path.
    if (!controller && !controllerPath.empty()) SetController(AnimatorController::Load(controllerPath));
}

void Animator::OnEnable() {
    Restart();
    World& world = World::Current();
    world.Service<AnimatorSystem>().Add(*this);
    // One lazy writer per node; a second animator on the same node writes everything.
    if (world.Settings().animateOnlyWhatIsRead && !GetTransform().LazyWriter()) {
        GetTransform().SetLazyWriter(this);
        lazy = true;
        // Makes the first WritePose run FindReadBindings, which sorts the bindings into those
        // written each frame and those left behind.
        readersChanged = true;
    }
}

void Animator::OnDisable() {
    // A disabled animator leaves the nodes as they are: as its last frame posed them.
    StopLazyWriting();
    if (auto* system = World::Current().FindService<AnimatorSystem>()) system->Remove(*this);
}

// Goes back to writing everything. The owed pose is written first, while the bindings still tell
// which nodes lack it; WriteSkipped marks those nodes as left behind again, so the loop that
// clears the marks has to follow it. Calling this on an animator that is not lazy does nothing.
void Animator::StopLazyWriting() {
    if (!lazy) return;
    WriteSkipped();
    lazy = false;
    if (GetTransform().LazyWriter() == this) GetTransform().SetLazyWriter(nullptr);
    for (Binding& b : bindings) {
        b.read = true;
        if (Transform* node = b.node.Get()) node->SetLeftBehind(false);
    }
}

void Animator::OnDestroy() {
    OnDisable();
}

// Accepts null, which leaves the animator idle. No exit hook runs for the states that were
// playing: Restart drops the pending lists and queues only the new default state's entry.
void Animator::SetController(std::shared_ptr<const AnimatorController> newController) {
    // Has to come before anything is replaced, since the owed pose is sampled through the old
    // controller, bindings and tracks.
    WriteSkipped();
    controller = std::move(newController);
    behaviours.clear();
    triggers.clear();
    setTriggers = 0;
    owedTops.clear();
    bindings.clear();
    stateTracks.clear();
    stateCursors.clear();
    bound = false;
    if (controller) {
        triggers.assign(controller->parameters.size(), false);
        for (const AnimatorState& state : controller->states) {
            std::vector<std::shared_ptr<StateMachineBehaviour>> list;
            for (const std::string& type : state.behaviours)
                if (auto b = StateBehaviourRegistry::Create(type)) list.push_back(std::move(b));
            // Pushed for every state, even when the list is empty, so that a state's index also
            // finds its behaviours.
            behaviours.push_back(std::move(list));
        }
    }
    Restart();
}

// Puts the state machine at the start of its default state and forgets fades, triggers and hooks
// not yet run. The entry hook is only queued here and runs in the next Evaluate. Calling this
// twice in a row still queues one entry, because the list is cleared first.
void Animator::Restart() {
    current = {};
    fadingOut = {};
    fadeElapsed = 0.0;
    fadeDuration = 0.0f;
    pendingEnter.clear();
    pendingExit.clear();
    std::fill(triggers.begin(), triggers.end(), false);
    setTriggers = 0;
    if (!controller) return;
    current.state = controller->defaultState;
    pendingEnter.push_back(current.state);
}

const std::vector<AnimatorParameter>& Animator::Parameters() const {
    // Gives the reference something to name when there is no controller. With one, the reference
    // points into the controller and is good only as long as that lives.
    static const std::vector<AnimatorParameter> none;
    return controller ? controller->parameters : none;
}

void Animator::SetTrigger(std::string_view name) {
    int index = controller ? controller->FindParameter(name) : -1;
    if (index < 0) {
        Log::Write("Animator on '" + GetGameObject().Name() + "': parameter '" + std::string(name) +
                   "' does not exist");
        return;
    }
    // setTriggers counts the flags that are true, so it changes only when a flag does. Setting a
    // trigger twice before it is used counts once, and a single transition consumes it.
    if (!triggers[static_cast<size_t>(index)]) {
        triggers[static_cast<size_t>(index)] = true;
        ++setTriggers;
    }
}

// The index has to be a valid parameter index. The early return keeps setTriggers from dropping
// below the number of set flags.
void Animator::ClearTrigger(int index) {
    if (!triggers[static_cast<size_t>(index)]) return;
    triggers[static_cast<size_t>(index)] = false;
    --setTriggers;
}

void Animator::ResetTrigger(std::string_view name) {
    // An unknown name is ignored here without a log line, unlike in SetTrigger.
    int index = controller ? controller->FindParameter(name) : -1;
    if (index >= 0) ClearTrigger(index);
}

void Animator::ResetAllTriggers() {
    std::fill(triggers.begin(), triggers.end(), false);
    setTriggers = 0;
}

bool Animator::IsTriggerSet(std::string_view name) const {
    int index = controller ? controller->FindParameter(name) : -1;
    return index >= 0 && triggers[static_cast<size_t>(index)];
}

// Null without a controller or a playing state. The pointer leads into the controller, so it
// should not be kept across SetController.
const AnimatorState* Animator::CurrentState() const {
    return (controller && current.state >= 0) ? &controller->states[static_cast<size_t>(current.state)]
                                              : nullptr;
}

std::string_view Animator::CurrentStateName() const {
    const AnimatorState* state = CurrentState();
    return state ? std::string_view(state->name) : std::string_view();
}

const AnimatorState* Animator::FadingOutState() const {
    return (controller && fadingOut.state >= 0) ? &controller->states[static_cast<size_t>(fadingOut.state)]
                                                : nullptr;
}

// The clock is not wrapped, so the whole part counts finished loops: 5 s into a looping 2 s clip
// gives 2.5. A clip that does not loop goes past 1 as well. One without length counts as finished
// and gives 1, which lets a transition with an exit time of up to 1 leave it at once.
float Animator::NormalizedTime() const {
    const AnimatorState* state = CurrentState();
    if (!state) return 0.0f;
    float duration = state->clip->duration;
    return duration > 0.0f ? static_cast<float>(current.time / duration) : 1.0f;
}

// Jumps to the state without a fade. Whatever was playing is queued for its exit hook, a state
// still fading out before the current one. Playing the current state again restarts it from 0,
// with both an exit and an enter. An unknown name returns false and changes nothing.
bool Animator::Play(std::string_view stateName) {
    int index = controller ? controller->FindState(stateName) : -1;
    if (index < 0) return false;
    if (fadingOut.state >= 0) pendingExit.push_back(fadingOut.state);
    if (current.state >= 0) pendingExit.push_back(current.state);
    fadingOut = {};
    current = {index, 0.0, false};
    pendingEnter.push_back(index);
    return true;
}

// ---------------------------------------------------------------- binding

Transform* Animator::ResolveNode(const std::string& path) const {
    Transform& self = GetTransform();
    if (path.empty()) return &self;
    if (path.find('/') != std::string::npos) return self.Find(path);
    Transform* found = nullptr;
    GetGameObject().VisitSubtree(true, [&](GameObject& o) {
        if (&o != &GetGameObject() && o.Name() == path) found = &o.GetTransform();
        return found == nullptr;
    });
    return found;
}

// The owed pose goes out before the bindings become stale. The bindings themselves are rebuilt by
// the next Evaluate, which sees that bound is false.
void Animator::Rebind() {
    WriteSkipped();
    bound = false;
}

// Needs a controller, and needs WriteSkipped to have run, as SetController and Rebind see to:
// clearing skippedAny and owedTops here would otherwise lose a pose still owed. Rest values are
// what the nodes hold at this moment. The first pass collects the distinct bindings over all
// states, the second fills a table of tracks by state and binding.
void Animator::Bind() {
    bound = true;
    readersChanged = true;
    skippedAny = false;
    owedTops.clear();
    bindings.clear();
    stateTracks.assign(controller->states.size(), {});
    stateCursors.assign(controller->states.size(), {});
    rootBinding[0] = rootBinding[1] = -1;
    rootTracks[0] = rootTracks[1] = {};
    Transform* rootNode = ResolveNode(controller->rootMotionNode);
    if (rootNode == &GetTransform()) rootNode = nullptr; // the animator cannot move itself by itself

    // One binding per (node, property); every state then looks up its track for each.
    std::vector<std::tuple<Transform*, TrackProperty, std::string>> keys;
    std::set<std::string> reported;
    for (const AnimatorState& state : controller->states) {
        for (const NodeTrack& track : state.clip->tracks) {
            Transform* node = ResolveNode(track.node);
            if (!node) {
                // Each missing node is logged once per Bind, however many clips and tracks name
                // it.
                if (reported.insert(track.node).second)
                    Log::Write("Animator on '" + GetGameObject().Name() + "': clip '" + state.clip->name +
                               "' animates '" + track.node + "', which is not below the animator");
                continue;
            }
            auto key = std::make_tuple(node, track.property, track.floatName);
            // keys and bindings grow together, so one index serves both. A new key's index is the
            // slot its binding is about to take, which is why rootBinding can store it before the
            // push.
            size_t index = std::find(keys.begin(), keys.end(), key) - keys.begin();
            if (index == keys.size()) {
                Binding binding;
                binding.property = track.property;
                binding.floatName = track.floatName;
                binding.node = node;
                switch (track.property) {
                case TrackProperty::Position:
                    binding.rest = glm::vec4(node->LocalPosition(), 0.0f);
                    break;
                case TrackProperty::Rotation:
                    binding.rest = FromQuat(node->LocalRotation());
                    break;
                case TrackProperty::Scale:
                    binding.rest = glm::vec4(node->LocalScale(), 0.0f);
                    break;
                case TrackProperty::Float:
                    for (const auto& c : node->GetGameObject().Components()) {
                        auto* props = dynamic_cast<AnimatableProperties*>(c.get());
                        if (!props) continue;
                        if (std::optional<float> value = props->GetAnimatedFloat(track.floatName)) {
                            binding.owner = c.get();
                            binding.properties = props;
                            binding.rest = glm::vec4(*value, 0.0f, 0.0f, 0.0f);
                            break;
                        }
                    }
                    if (!binding.properties) {
                        std::string what = track.node + "." + track.floatName;
                        if (reported.insert(what).second)
                            Log::Write("Animator on '" + GetGameObject().Name() + "': clip '" +
                                       state.clip->name + "' animates the float '" + track.floatName +
                                       "' of '" + node->GetGameObject().Name() +
                                       "', which no component there has");
                        // Leaves the track loop's current pass, not just the switch, so neither
                        // keys nor bindings gets an entry and the two stay in step.
                        continue;
                    }
                    break;
                }
                if (node == rootNode && track.property == TrackProperty::Position)
                    rootBinding[0] = static_cast<int>(index);
                if (node == rootNode && track.property == TrackProperty::Rotation)
                    rootBinding[1] = static_cast<int>(index);
                keys.push_back(key);
                bindings.push_back(std::move(binding));
            }
        }
    }
    for (const AnimatorState& state : controller->states) {
        // state.index has to be the state's position in the controller, because Sample looks these
        // tables up by the playing state's index.
        std::vector<const NodeTrack*>& tracks = stateTracks[static_cast<size_t>(state.index)];
        tracks.assign(bindings.size(), nullptr);
        stateCursors[static_cast<size_t>(state.index)].assign(bindings.size(), 0);
        for (const NodeTrack& track : state.clip->tracks) {
            Transform* node = ResolveNode(track.node);
            auto it =
                std::find(keys.begin(), keys.end(), std::make_tuple(node, track.property, track.floatName));
            // The first of several tracks for the same node and property wins. A track whose node
            // or float was not found has no key, and its slot stays out of the table. A null slot
            // means that the state leaves the binding alone, and Sample then returns the rest
            // value.
            if (it != keys.end() && !tracks[static_cast<size_t>(it - keys.begin())])
                tracks[static_cast<size_t>(it - keys.begin())] = &track;
        }
    }
}

// ---------------------------------------------------------------- the frame

void Animator::Evaluate(float deltaTime) {
    if (!controller) return;
    // Hooks and events may replace the controller; what this frame reads stays alive.
    std::shared_ptr<const AnimatorController> keep = controller;
    if (!bound) Bind();

    // A cross-fade runs to its end before the next transition is considered.
    if (fadingOut.state < 0) TryTransition();

    // Taken after TryTransition and before the clocks move, so root motion covers exactly this
    // frame, and a state entered just now starts at 0.
    const PlayingState currentBefore = current;
    const PlayingState fadingBefore = fadingOut;
    BorrowedVector<PendingEvent> events(eventStore);
    // The outgoing state keeps running during a fade, and its events come before those of the
    // current state.
    if (fadingOut.state >= 0) Advance(fadingOut, deltaTime, *events);
    Advance(current, deltaTime, *events);

    float weight = 1.0f;
    if (fadingOut.state >= 0) {
        // The weight is the share of the new state: 0.05 s into a 0.2 s fade it is 0.25, so three
        // quarters of the pose still come from the old state.
        fadeElapsed += deltaTime;
        weight = fadeDuration > 0.0f ? static_cast<float>(std::min(1.0, fadeElapsed / fadeDuration)) : 1.0f;
    }
    WritePose(weight);
    if (applyRootMotion) MoveByRootMotion(weight, currentBefore, fadingBefore);
    if (fadingOut.state >= 0 && weight >= 1.0f) {
        // Only now, after the old state's last share of the pose and of the root motion, is it
        // dropped and its exit hook queued.
        pendingExit.push_back(fadingOut.state);
        fadingOut = {};
    }
    // Hooks and events come last. They may call Play, SetController or destroy the animator, and
    // nothing after them in this frame uses the bindings. The events gathered above point into
    // clips, which is what the local copy of the controller is for.
    RunStateCallbacks();
    DeliverEvents(*events);
}

// Starts at most one transition, the first whose conditions all hold. Exit times are compared with
// the clock as the last frame left it, since the clocks advance later in Evaluate.
bool Animator::TryTransition() {
    auto conditionsHold = [&](const AnimatorTransition& t) {
        // A negative trigger index means that the transition needs no trigger. The count spares
        // the lookup while no trigger is set.
        if (t.trigger >= 0 && (setTriggers == 0 || !triggers[static_cast<size_t>(t.trigger)])) return false;
        if (t.exitTime && NormalizedTime() < *t.exitTime) return false;
        return true;
    };
    // Transitions from any state come first, as the state machine's own rule.
    for (int from : {AnimatorTransition::kAnyState, current.state})
        for (int index : controller->TransitionsFrom(from)) {
            const AnimatorTransition& t = controller->transitions[static_cast<size_t>(index)];
            if (conditionsHold(t)) {
                StartTransition(t);
                return true;
            }
        }
    return false;
}

// Uses up the trigger, so one SetTrigger causes one transition. With a fade, the old state's exit
// hook waits until Evaluate ends the fade, so the new state's enter hook normally runs before it.
// Without one, both are queued now and the exit runs first.
void Animator::StartTransition(const AnimatorTransition& transition) {
    if (transition.trigger >= 0) ClearTrigger(transition.trigger);
    if (transition.duration > 0.0f) {
        fadingOut = current;
        fadeElapsed = 0.0;
        fadeDuration = transition.duration;
    } else {
        pendingExit.push_back(current.state);
    }
    current = {transition.to, 0.0, false};
    pendingEnter.push_back(transition.to);
}

// Moves one state's clock and collects the events it passes. An interval leaves out its start and
// includes its end, so an event on the boundary of two frames fires in the first of them only.
void Animator::Advance(PlayingState& playing, float deltaTime, std::vector<PendingEvent>& events) {
    const AnimatorState& state = controller->states[static_cast<size_t>(playing.state)];
    const AnimationClip& clip = *state.clip;
    const double from = playing.time;
    const double to = from + static_cast<double>(deltaTime) * state.speed;
    // The first frame of a state includes its time 0, so an event there fires too.
    const bool first = !playing.advanced;
    playing.advanced = true;
    // Kept unwrapped, because NormalizedTime and the root motion need to know how many loops have
    // passed.
    playing.time = to;
    if (clip.events.empty()) return;

    auto crossed = [&](double t, double a, double b) { return (t > a || (first && t >= a)) && t <= b; };
    const double duration = clip.duration;
    if (state.loop && duration > 0.0) {
        // Every pass through the clip within (from, to] fires its events again, so a long
        // frame that spans several loops fires each event once per loop.
        const double firstCycle = std::floor(from / duration);
        const double lastCycle = std::floor(to / duration);
        // For a 2 s clip going from 1.9 to 2.1 the cycles are 0 and 1. An event at 0 lies at 0 and
        // at 2, and only the second is within the frame, so it fires once. At most 10000 passes
        // are looked at, which bounds the work when the clip is tiny beside the frame.
        for (double cycle = firstCycle; cycle <= lastCycle && cycle - firstCycle < 10000.0; cycle += 1.0)
            for (const AnimationEvent& e : clip.events) {
                double t = cycle * duration + e.time;
                if (crossed(t, from, to)) events.push_back({&e, &clip});
            }
    } else {
        // Clamping both ends makes the interval empty once the clip is over, so an event exactly
        // at the end fires in the frame that reaches it and not again.
        const double a = std::min(from, duration);
        const double b = std::min(to, duration);
        for (const AnimationEvent& e : clip.events)
            if (crossed(e.time, a, b)) events.push_back({&e, &clip});
    }
}

// Maps the running clock to a time in the clip: at 5 s, a 2 s clip is sampled at 1 when it loops
// and held at 2 when it does not. A loop at an exact multiple of its duration gives 0, the start
// and not the end.
float Animator::SampleTime(const PlayingState& playing) const {
    const AnimatorState& state = controller->states[static_cast<size_t>(playing.state)];
    const double duration = state.clip->duration;
    if (duration <= 0.0) return 0.0f;
    if (state.loop) return static_cast<float>(std::fmod(playing.time, duration));
    return static_cast<float>(std::min(playing.time, duration));
}

// A state without a track for the binding gives the rest value, so that nothing lingers from
// another state's clip. Each state has its own key cursor per binding, so the two states of a fade
// do not disturb each other's search.
glm::vec4 Animator::Sample(size_t binding, const PlayingState& playing) const {
    const auto state = static_cast<size_t>(playing.state);
    const NodeTrack* track = stateTracks[state][binding];
    return track ? track->Sample(SampleTime(playing), stateCursors[state][binding]) : bindings[binding].rest;
}

void Animator::WritePose(float fadeWeight) {
    if (!lazy) {
        for (size_t i = 0; i < bindings.size(); ++i)
            WriteBinding(i, current, fadingOut, fadeWeight, applyRootMotion);
        return;
    }
    if (readersChanged) FindReadBindings();
    // readWrites holds plain node pointers, which do not notice a destroyed node. They are looked
    // up again only when the count of destroyed objects has changed.
    if (checkedDeaths != DestroyedObjectCount()) RecheckReadNodes();
    // Recorded for WriteSkipped, which may run after the clocks have moved on and still has to
    // produce this frame's pose.
    posedCurrent = current;
    posedFading = fadingOut;
    posedWeight = fadeWeight;
    posedHoldRoot = applyRootMotion;
    // The others stay as they are until something reads them (see WriteSkipped).
    for (const PoseWrite& write : readWrites) {
        // Floats take the longer way through WriteBinding, which checks that the component holding
        // the float is still there.
        if (write.property == TrackProperty::Float) {
            WriteBinding(write.binding, current, fadingOut, fadeWeight, applyRootMotion);
        } else if (write.node) {
            SetPose(*write.node, write.property,
                    BindingValue(write.binding, write.property, current, fadingOut, fadeWeight, applyRootMotion),
                    true);
        }
    }
    // Fewer writes than bindings means that some nodes now lag behind. The marks stay in place
    // from frame to frame until WriteSkipped or FindReadBindings removes them, so the subtrees are
    // not walked each time.
    if (readWrites.size() < bindings.size()) {
        skippedAny = true;
        if (!owedMarked && !owedTops.empty()) MarkOwed(true);
    }
}

void Animator::RecheckReadNodes() {
    checkedDeaths = DestroyedObjectCount();
    // A destroyed node becomes null here, and WritePose passes over it.
    for (PoseWrite& write : readWrites)
        write.node = bindings[write.binding].node.Get();
}

// The value of one binding at the given clocks, written nowhere. The clocks are parameters so that
// WritePose can pass the live ones and WriteSkipped the recorded ones.
glm::vec4 Animator::BindingValue(size_t index, TrackProperty property, const PlayingState& currentState,
                                 const PlayingState& fadingState, float fadeWeight, bool holdRoot) const {
    // The root-motion node holds its rest pose while its motion moves the animator's node.
    if (holdRoot && (static_cast<int>(index) == rootBinding[0] || static_cast<int>(index) == rootBinding[1]))
        return bindings[index].rest;
    glm::vec4 value = Sample(index, currentState);
    // The outgoing state is sampled only while it still has a share.
    if (fadingState.state >= 0 && fadeWeight < 1.0f)
        value = Blend(property, Sample(index, fadingState), value, fadeWeight);
    return value;
}

void Animator::SetPose(Transform& node, TrackProperty property, const glm::vec4& value, bool onlyChanges) {
    // A lazy animator leaves a node alone where the pose would not change (a root held at its
    // rest pose): nothing below it is marked for recomputing.
    switch (property) {
    case TrackProperty::Position:
        if (!onlyChanges || node.LocalPosition() != glm::vec3(value)) node.SetLocalPosition(glm::vec3(value));
        break;
    case TrackProperty::Rotation:
        // Compared with the normalized value, so a key stored off unit length still counts as
        // unchanged when the node holds that rotation at unit length.
        if (!onlyChanges || node.LocalRotation() != glm::normalize(ToQuat(value))) node.SetLocalRotation(ToQuat(value));
        break;
    case TrackProperty::Scale:
        if (!onlyChanges || node.LocalScale() != glm::vec3(value)) node.SetLocalScale(glm::vec3(value));
        break;
    case TrackProperty::Float:
        break;
    }
}

void Animator::WriteBinding(size_t index, const PlayingState& currentState, const PlayingState& fadingState,
                            float fadeWeight, bool holdRoot) {
    Binding& b = bindings[index];
    Transform* node = b.node.Get();
    if (!node) return;
    const glm::vec4 value = BindingValue(index, b.property, currentState, fadingState, fadeWeight, holdRoot);
    if (b.property == TrackProperty::Float) {
        // The owner is tested first, because the plain pointer beside it says nothing about
        // whether the component still exists.
        if (b.owner) b.properties->SetAnimatedFloat(b.floatName, value.x);
        return;
    }
    SetPose(*node, b.property, value, lazy);
}

namespace {

enum class PoseReader {
    None,      // nothing reads the node's pose
    Reference, // only something that holds a reference to a node at or below it may
    Component, // a component at or below it does, every step
};

// What reads the pose of `node`, judged over its subtree.
PoseReader ReaderOfSubtree(const Transform& node) {
    // The whole subtree counts, since moving a node moves everything below it. A component that
    // needs the pose outranks a reference and settles the answer, while a reference is provisional
    // because a component may still turn up.
    PoseReader reader = PoseReader::None;
    node.GetGameObject().VisitSubtree(true, [&](GameObject& o) {
        if (o.GetTransform().IsPoseReadByReference()) reader = PoseReader::Reference;
        for (const auto& c : o.Components())
            if (c->NeedsCurrentPose()) {
                reader = PoseReader::Component;
                break;
            }
        return reader != PoseReader::Component;
    });
    return reader;
}

} // namespace

// Decides anew what is written each frame, and prepares the marks by which the other nodes call
// for their pose. It walks the subtree of each bound node, so WritePose runs it only after
// readersChanged was set.
void Animator::FindReadBindings() {
    readersChanged = false;
    // The old marks are removed while owedTops still lists the nodes they were set from; nodes
    // missing from the new list would keep them otherwise.
    if (owedMarked) MarkOwed(false);
    const Transform* last = nullptr;
    PoseReader lastReader = PoseReader::Component;
    // The bones read only through references, each with its first binding.
    thread_local std::vector<std::pair<const Transform*, std::uint32_t>> owed;
    owed.clear();
    for (size_t i = 0; i < bindings.size(); ++i) {
        Binding& b = bindings[i];
        const Transform* node = b.node.Get();
        // Floats are written every frame. A destroyed node also counts as read, which costs only a
        // skipped write and guarantees that each binding left unread has a live node.
        if (b.property == TrackProperty::Float || !node) {
            b.read = true;
            b.skipped = false;
            continue;
        }
        // A node's position, rotation and scale bindings sit side by side.
        if (node != last) {
            last = node;
            lastReader = ReaderOfSubtree(*node);
            if (lastReader == PoseReader::Reference) owed.emplace_back(node, static_cast<std::uint32_t>(i));
        }
        // A node read only by reference is left unwritten too. Unlike one that nothing reads, it
        // also enters the owed list, so that a read can be noticed.
        b.read = lastReader == PoseReader::Component;
        b.skipped = !b.read;
        if (b.read) b.node->SetLeftBehind(false);
    }
    // Those below another one are marked with it.
    owedTops.clear();
    auto isOwed = [&](const Transform* t) {
        return std::any_of(owed.begin(), owed.end(), [&](const auto& o) { return o.first == t; });
    };
    // Keeps only the topmost nodes, because MarkOwed covers their subtrees: with a hip and a spine
    // below it both owed, only the hip is listed. The second test drops a node that entered twice
    // because its bindings were not adjacent.
    for (const auto& entry : owed) {
        const Transform* node = entry.first;
        bool below = false;
        for (const Transform* t = node->Parent(); t && !below; t = t->Parent())
            below = isOwed(t);
        const bool listed = std::any_of(owedTops.begin(), owedTops.end(),
                                        [&](std::uint32_t top) { return bindings[top].node.Get() == node; });
        if (!below && !listed) owedTops.push_back(entry.second);
    }
    // The others are left behind from this frame on: a node that anyone else poses meanwhile
    // tells this animator first (Transform::SetLeftBehind).
    readWrites.clear();
    // Taken along with the fresh node pointers, so the next frames look them up again only after a
    // later destruction.
    checkedDeaths = DestroyedObjectCount();
    for (size_t i = 0; i < bindings.size(); ++i) {
        Binding& b = bindings[i];
        if (b.read)
            readWrites.push_back({b.node.Get(), static_cast<std::uint32_t>(i), b.property});
        else
            b.node->SetLeftBehind(true);
    }
}

// Sets or clears the mark on every node of the owed subtrees, including those no clip animates, as
// their place in the world depends on the unwritten ones above. The stack is reused by all calls
// on the thread, so nothing called from the loop may enter this method again.
void Animator::MarkOwed(bool owed) {
    owedMarked = owed;
    thread_local std::vector<Transform*> stack;
    for (std::uint32_t index : owedTops) {
        Transform* top = bindings[index].node.Get();
        if (!top) continue;
        stack.clear();
        stack.push_back(top);
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            t->SetPoseOwed(owed);
            for (Transform* child : t->Children())
                stack.push_back(child);
        }
    }
}

// Brings the nodes left behind to the pose that WritePose last recorded. One call settles them
// all, and further calls return at once until WritePose skips something again. Callers that drop
// bindings or the controller have to run this first.
void Animator::WriteSkipped() {
    if (!skippedAny) return;
    // First, so that the reads below (and any they cause) find nothing owed.
    skippedAny = false;
    if (owedMarked) MarkOwed(false);
    for (size_t i = 0; i < bindings.size(); ++i) {
        Binding& b = bindings[i];
        if (!b.skipped) continue;
        // This animator's own write; the node stays marked, so that a pose that anyone else
        // sets on it later is still noticed.
        Transform* node = b.node.Get();
        if (!node) continue;
        node->SetLeftBehind(false);
        // Uses the recorded clocks, since current and fadingOut may have been advanced, or
        // replaced by Play or Restart, since that frame.
        WriteBinding(i, posedCurrent, posedFading, posedWeight, posedHoldRoot);
        node->SetLeftBehind(true);
    }
}

void Animator::WriteOwedPoses() {
    WriteSkipped();
}

void Animator::PoseReadersChanged() {
    // Written out under the old division first, so a new reader finds this frame's pose; the next
    // WritePose then divides the bindings anew.
    WriteSkipped();
    readersChanged = true;
}

// Moves the animator's own node by what the root node's tracks covered during this frame. It works
// from the tracks and not from the node, which BindingValue holds at rest. Does nothing when no
// clip animates the root's position or rotation.
void Animator::MoveByRootMotion(float fadeWeight, const PlayingState& currentBefore,
                                const PlayingState& fadingBefore) {
    if (rootBinding[0] < 0 && rootBinding[1] < 0) return;
    // The root's pose at a clip time of one state; `cursors` keep the key searches of the
    // frame's start (0) and end (1) apart from frame to frame.
    auto poseAt = [&](const PlayingState& playing, double time, std::uint32_t* cursors, RootTracks& root) {
        // Tracks and rest values are fetched again only when another state plays in this slot;
        // Bind resets the slots, since their pointers lead into the old tables' tracks.
        if (root.state != playing.state) {
            root.state = playing.state;
            const auto& tracks = stateTracks[static_cast<size_t>(playing.state)];
            for (int k = 0; k < 2; ++k)
                if (rootBinding[k] >= 0) {
                    root.track[k] = tracks[static_cast<size_t>(rootBinding[k])];
                    root.rest[k] = bindings[static_cast<size_t>(rootBinding[k])].rest;
                }
        }
        // A part without a binding stays at the identity, so a root with only a rotation track
        // turns the animator without shifting it.
        RootPose pose;
        const auto localTime = static_cast<float>(time);
        if (rootBinding[0] >= 0)
            pose.position = glm::vec3(root.track[0] ? root.track[0]->Sample(localTime, cursors[0]) : root.rest[0]);
        if (rootBinding[1] >= 0)
            pose.rotation = ToQuat(root.track[1] ? root.track[1]->Sample(localTime, cursors[1]) : root.rest[1]);
        return pose;
    };
    // The root's move over one frame of one state, passing through the clip's end and start
    // on each loop.
    auto moveOf = [&](const PlayingState& before, const PlayingState& after, std::uint32_t (&cursors)[2][2],
                      RootTracks& root) {
        const AnimatorState& state = controller->states[static_cast<size_t>(after.state)];
        const double duration = state.clip->duration;
        RootPose total;
        if (duration <= 0.0) return total;
        // Past the end both times clamp to the duration, the two poses are equal and the move is
        // none.
        if (!state.loop)
            return Between(poseAt(after, std::min(before.time, duration), cursors[0], root),
                           poseAt(after, std::min(after.time, duration), cursors[1], root));
        double a = before.time;
        // From 1.5 to 2.5 in a 2 s loop, the first pass covers 1.5 to 2 and the second 0 to 0.5,
        // and Then joins them. The end is sampled at 2, the last key, where SampleTime would wrap
        // to 0 and cancel the distance walked. The guard bounds the passes, also if rounding
        // leaves b equal to a.
        for (int guard = 0; a < after.time && guard < 10000; ++guard) {
            double cycleStart = std::floor(a / duration) * duration;
            double b = std::min(after.time, cycleStart + duration);
            total = Then(total, Between(poseAt(after, a - cycleStart, cursors[0], root),
                                        poseAt(after, b - cycleStart, cursors[1], root)));
            a = b;
        }
        return total;
    };
    RootPose move = moveOf(currentBefore, current, rootCursors[0], rootTracks[0]);
    // During a fade the moves are blended, not the poses, so two clips whose roots stand far apart
    // do not make the animator jump.
    if (fadingBefore.state >= 0 && fadeWeight < 1.0f) {
        RootPose out = moveOf(fadingBefore, fadingOut, rootCursors[1], rootTracks[1]);
        move.position = glm::mix(out.position, move.position, fadeWeight);
        move.rotation = glm::normalize(glm::slerp(out.rotation, move.rotation, fadeWeight));
    }
    Transform& self = GetTransform();
    const glm::quat rotation = self.LocalRotation();
    // The move is in the animator's own frame at the start of the frame, so it is scaled and then
    // turned by the rotation read before the update. With a scale of 2, a step of 0.1 covers 0.2
    // in the parent's space.
    self.SetLocalPosition(self.LocalPosition() + rotation * (self.LocalScale() * move.position));
    self.SetLocalRotation(glm::normalize(rotation * move.rotation));
}

void Animator::RunStateCallbacks() {
    if (pendingExit.empty() && pendingEnter.empty()) return;
    // Moved out before any hook runs: a hook that calls Play queues into the members for the next
    // frame and does not alter the lists being walked. The clear calls matter because a moved-from
    // vector has no specified content.
    std::vector<int> exits = std::move(pendingExit);
    std::vector<int> enters = std::move(pendingEnter);
    pendingExit.clear();
    pendingEnter.clear();
    std::shared_ptr<const AnimatorController> keep = controller;
    auto run = [&](int stateIndex, bool enter) {
        // Tested before each state, since an earlier hook may have destroyed the animator or put
        // in another controller, to which these state indices do not belong.
        if (!IsAlive() || controller != keep || stateIndex < 0) return;
        // A copy: a hook may replace the controller and with it the behaviour lists.
        auto list = behaviours[static_cast<size_t>(stateIndex)];
        const AnimatorState& state = keep->states[static_cast<size_t>(stateIndex)];
        for (const auto& b : list)
            World::Current().Guarded(enter ? "OnStateEnter" : "OnStateExit", this, [&] {
                if (enter)
                    b->OnStateEnter(*this, state);
                else
                    b->OnStateExit(*this, state);
            });
    };
    for (int s : exits)
        run(s, false);
    for (int s : enters)
        run(s, true);
}

// Calls every component of the animator's node for each event, in the order the events were
// gathered. Replacing the controller midway does not stop the rest, but destroying the animator
// does.
void Animator::DeliverEvents(const std::vector<PendingEvent>& events) {
    for (const PendingEvent& pending : events) {
        if (!IsAlive()) return;
        const std::string& function = pending.event->function;
        // A copy of the component list, because a receiver may add or remove components while it
        // is walked.
        BorrowedVector<Component*> receivers(receiverStore);
        for (const auto& c : GetGameObject().Components())
            receivers->push_back(c.get());
        bool handled = false;
        for (Component* c : *receivers) {
            // An earlier receiver may have destroyed this one.
            if (!c->IsAlive()) continue;
            // Guarded by hand, so that the failure's text is made only when there is one.
            try {
                // The call stands to the left of ||, so it is made even when another component has
                // already handled the event. The other way round, only the first receiver would be
                // called.
                handled = c->InvokeNamed(function) || handled;
            } catch (...) {
                World::LogFailure("the animation event " + function, c, std::current_exception());
                // A receiver that failed did know the operation.
                handled = true;
            }
        }
        // Logged when not one component knew the name, which usually points to a misspelled event
        // or a component absent from the node.
        if (!handled)
            Log::Write("Animation event '" + function + "' of clip '" + pending.clip->name + "' on '" +
                       GetGameObject().Name() + "' has no receiver");
    }
}

} // namespace engine

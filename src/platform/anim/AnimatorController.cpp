/*
 * Reads animator controllers from JSON assets and shares each one, read-only, between the callers
 * that load it. Load tries a table keyed by asset path, then one keyed by real file path, and only
 * then reads the file and hands the JSON to Parse, which puts the file name in front of content
 * errors. Parsing goes through ObjectReader, which notes the fields asked for, and takes the
 * sections in order of dependency: model, clips, parameters, states, transitions. Names become
 * indices or clip pointers on the way. One mutex guards the three caches and is released while
 * files are read and parsed.
 */
#include "platform/anim/AnimatorController.h"

#include "platform/Log.h"
#include "platform/anim/StateMachineBehaviour.h"
#include "platform/core/Errors.h"
#include "platform/RegularFile.h"
#include "platform/resources/Resources.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace engine {
namespace {

using Json = nlohmann::json;

// Guards all three tables below. It is not recursive: LoadModel locks it in the middle of a parse,
// so whoever starts a parse must not hold it.
std::mutex& CacheMutex() {
    static std::mutex mutex;
    return mutex;
}
// Keyed by the file's real path, so two asset paths that lead to the same file share one
// controller.
std::map<std::string, std::shared_ptr<const AnimatorController>>& Controllers() {
    static std::map<std::string, std::shared_ptr<const AnimatorController>> cache;
    return cache;
}
// The controllers already loaded by asset path, for the assets folder they were read from: every
// animator of a level asks for its controller at set-up, and the path's resolution (a stat of
// each candidate and the real path of the file, a readlink per folder) cost far more than the
// look-up. A change of assets folder starts it afresh.
struct LoadedByPath {
    // The assets folder the entries belong to; Load compares it before it trusts a hit and again
    // before it adds an entry.
    std::string root;
    // std::less<> lets find take the caller's string_view without building a std::string for each
    // look-up.
    std::map<std::string, std::shared_ptr<const AnimatorController>, std::less<>> controllers;
};
LoadedByPath& ByAssetPath() {
    static LoadedByPath loaded;
    return loaded;
}
// Keyed by real path like the controllers: controllers that name the same model share one
// animation set.
std::map<std::string, std::shared_ptr<const GltfAnimationSet>>& Models() {
    static std::map<std::string, std::shared_ptr<const GltfAnimationSet>> cache;
    return cache;
}

// Reads one JSON object, field by field, and rejects fields nobody asked for: a misspelt
// "exitTme" is an error, not a transition without an exit time. `context` is the object's
// path in the file ("" for the top level); Parse puts the file in front of every message.
class ObjectReader {
public:
    // Keeps a reference to the JSON, not a copy, so the parsed document must outlive the reader.
    // Throws at once if the value is not an object, so the other methods can look fields up
    // without checking.
    ObjectReader(const Json& json, std::string context) : json(json), context(std::move(context)) {
        if (!json.is_object()) Fail("", "an object", json);
    }

    // An empty field means the object itself. With context "states[2]" and field "clip", a 5 in
    // place of a text gives "states[2].clip: expected a string, got 5".
    [[noreturn]] void Fail(const std::string& field, const std::string& expected, const Json& got) const {
        std::string where = field.empty() ? context : At(field);
        throw ContentError((where.empty() ? "the top level" : where) + ": expected " + expected + ", got " +
                           Describe(got));
    }
    [[noreturn]] void FailText(const std::string& field, const std::string& what) const {
        throw ContentError(At(field) + ": " + what);
    }
    // The path of a field of this object ("states[2].clip"), for messages.
    std::string At(const std::string& field) const { return context.empty() ? field : context + "." + field; }

    // Notes the name even when the field is absent, which is how RejectUnknown learns the
    // permitted fields. A field that is present but null comes back as a value, not as nullptr, so
    // it fails the caller's type check and does not take the fallback.
    const Json* Find(const char* name) {
        seen.insert(name);
        auto it = json.find(name);
        return it == json.end() ? nullptr : &*it;
    }
    const Json& Require(const char* name, const char* expected) {
        const Json* v = Find(name);
        if (!v) FailText(name, std::string("missing; expected ") + expected);
        return *v;
    }
    // Without a fallback the field is required. With one, only a missing field takes it; a value
    // of the wrong type is an error either way.
    std::string String(const char* name, std::optional<std::string> fallback = std::nullopt) {
        const Json* v = fallback ? Find(name) : &Require(name, "a string");
        if (!v) return *fallback;
        if (!v->is_string()) Fail(name, "a string", *v);
        return v->get<std::string>();
    }
    float Number(const char* name, float fallback) {
        const Json* v = Find(name);
        if (!v) return fallback;
        return NumberOf(*v, name);
    }
    // Takes the name apart from the value so that an element of an array, such as one component of
    // a position, is reported under the field that holds it.
    float NumberOf(const Json& v, const std::string& name) const {
        if (!v.is_number() || !std::isfinite(v.get<double>())) Fail(name, "a number", v);
        return v.get<float>();
    }
    bool Bool(const char* name, bool fallback) {
        const Json* v = Find(name);
        if (!v) return fallback;
        if (!v->is_boolean()) Fail(name, "true or false", *v);
        return v->get<bool>();
    }
    // nullptr means the field is absent, which callers treat as an empty list; any other type than
    // an array throws.
    const Json* Array(const char* name) {
        const Json* v = Find(name);
        if (v && !v->is_array()) Fail(name, "an array", *v);
        return v;
    }
    // Call this after the last Find on the object: a field not yet asked for would be reported as
    // unknown. It looks at this object's own fields only, so each nested object needs its own
    // reader and its own call.
    void RejectUnknown() const {
        for (auto it = json.begin(); it != json.end(); ++it)
            if (!seen.count(it.key())) FailText(it.key(), "unknown field");
    }

    // Arrays and objects are given by type name only, so that a message does not carry a whole
    // block of the file.
    static std::string Describe(const Json& v) {
        if (v.is_string()) return "\"" + v.get<std::string>() + "\"";
        if (v.is_primitive()) return v.dump();
        return v.type_name();
    }

private:
    const Json& json;
    std::string context;
    std::set<std::string> seen;
};

// Packs a key's value into the one vec4 form that all tracks store. A position [1, 2, 3] becomes
// (1, 2, 3, 0), a float 0.5 becomes (0.5, 0, 0, 0), and a rotation's three Euler angles become a
// quaternion.
glm::vec4 ReadValue(ObjectReader& key, const Json& v, TrackProperty property, const std::string& field) {
    auto vec3 = [&]() -> glm::vec3 {
        if (!v.is_array() || v.size() != 3) key.Fail(field, "an array of 3 numbers", v);
        return {key.NumberOf(v[0], field), key.NumberOf(v[1], field), key.NumberOf(v[2], field)};
    };
    switch (property) {
    case TrackProperty::Position:
    case TrackProperty::Scale:
        return glm::vec4(vec3(), 0.0f);
    case TrackProperty::Rotation:
        return FromQuat(QuatFromEuler(vec3()));
    case TrackProperty::Float:
        return glm::vec4(key.NumberOf(v, field), 0.0f, 0.0f, 0.0f);
    }
    return glm::vec4(0.0f);
}

// Builds a clip written out in the controller file itself. The context is the clip's path in the
// file and grows with each nested reader, so a bad key is reported as, say,
// "clips[0].tracks[2].keys[1].time".
std::shared_ptr<const AnimationClip> ReadInlineClip(const Json& json, const std::string& context) {
    ObjectReader r(json, context);
    auto clip = std::make_shared<AnimationClip>();
    clip->name = r.String("name");
    if (clip->name.empty()) r.FailText("name", "expected a clip name, got an empty text");
    clip->duration = r.Number("duration", 0.0f);
    if (clip->duration < 0.0f) r.FailText("duration", "expected a duration of 0 or more seconds");
    if (const Json* tracks = r.Array("tracks")) {
        for (size_t i = 0; i < tracks->size(); ++i) {
            ObjectReader t((*tracks)[i], r.At("tracks[" + std::to_string(i) + "]"));
            NodeTrack track;
            track.node = t.String("node", std::string());
            std::string property = t.String("property");
            if (property == "position")
                track.property = TrackProperty::Position;
            else if (property == "rotation")
                track.property = TrackProperty::Rotation;
            else if (property == "scale")
                track.property = TrackProperty::Scale;
            else if (!property.empty()) {
                // Any other name counts as a float to animate, so a misspelt "positon" is not
                // caught here. It fails at its first key if the value is an array, because a float
                // track wants a single number.
                track.property = TrackProperty::Float;
                track.floatName = property;
            } else
                t.FailText("property", "expected position, rotation, scale or the name of a float");
            // The error branch below indexes the const JSON by key, which is valid only if the key
            // exists. It does there: a missing field yields "linear" and is accepted before that
            // branch.
            std::string interpolation = t.String("interpolation", std::string("linear"));
            if (interpolation == "linear")
                track.interpolation = Interpolation::Linear;
            else if (interpolation == "step")
                track.interpolation = Interpolation::Step;
            else
                t.Fail("interpolation", "\"linear\" or \"step\"", (*tracks)[i]["interpolation"]);
            // An empty list is refused, so a track that gets into the clip has at least one key.
            const Json& keys = t.Require("keys", "an array of {time, value}");
            if (!keys.is_array() || keys.empty()) t.Fail("keys", "a non-empty array of {time, value}", keys);
            for (size_t k = 0; k < keys.size(); ++k) {
                ObjectReader key(keys[k], t.At("keys[" + std::to_string(k) + "]"));
                float time = key.NumberOf(key.Require("time", "a number of seconds"), "time");
                // Equal times are allowed and make a jump: 0, 1, 1, 2 passes, while 0, 2, 1 fails
                // at the third key.
                if (time < 0.0f || (!track.times.empty() && time < track.times.back()))
                    key.FailText("time", "expected ascending key times from 0 on");
                // times and values run in parallel: entry k of both belongs to key k, so they must
                // grow together.
                track.times.push_back(time);
                track.values.push_back(
                    ReadValue(key, key.Require("value", "a value"), track.property, "value"));
                key.RejectUnknown();
            }
            t.RejectUnknown();
            clip->tracks.push_back(std::move(track));
        }
    }
    // Comes before the events because their times are checked against clip->duration as it stands
    // after this call.
    clip->Finish();
    if (const Json* events = r.Array("events")) {
        for (size_t i = 0; i < events->size(); ++i) {
            ObjectReader e((*events)[i], r.At("events[" + std::to_string(i) + "]"));
            float time = e.NumberOf(e.Require("time", "a number of seconds"), "time");
            // Both ends count as inside: a clip of 2 seconds accepts events at 0 and at 2.
            if (time < 0.0f || time > clip->duration)
                e.FailText("time",
                           "expected a time within the clip (0 to " + std::to_string(clip->duration) + ")");
            std::string function = e.String("function");
            if (function.empty()) e.FailText("function", "expected the name of an operation");
            clip->events.push_back({time, function});
            e.RejectUnknown();
        }
    }
    r.RejectUnknown();
    // Runs a second time now that the events are in the clip.
    clip->Finish();
    return clip;
}

// Returns the model's animations from the cache or loads them, and throws ContentError on failure
// instead of returning nullptr. The lock is not held during the load, so two threads may load the
// same model at once; the later one then replaces the cache entry, and the earlier caller keeps
// the set it was given.
std::shared_ptr<const GltfAnimationSet> LoadModel(const std::string& assetPath) {
    std::string error;
    std::optional<std::filesystem::path> file = Resources::Resolve(assetPath, &error);
    if (!file) throw ContentError(error);
    std::string key = Resources::RealPath(*file).string();
    {
        std::lock_guard lock(CacheMutex());
        auto it = Models().find(key);
        if (it != Models().end()) return it->second;
    }
    std::shared_ptr<const GltfAnimationSet> set = LoadGltfAnimations(*file, &error);
    if (!set) throw ContentError(error);
    std::lock_guard lock(CacheMutex());
    Models()[key] = set;
    return set;
}

// Declared ahead because Parse, a member outside the unnamed namespace, calls it before its
// definition further down.
std::shared_ptr<const AnimatorController> ParseController(const nlohmann::json& json,
                                                          const std::string& file);

} // namespace

// The result also serves as a position in states, since parsing gives each state its place in the
// list as index. -1 means no such state.
int AnimatorController::FindState(std::string_view name) const {
    for (const AnimatorState& s : states)
        if (s.name == name) return s.index;
    return -1;
}

// The position found is what a transition stores as its trigger; -1 means no such parameter.
int AnimatorController::FindParameter(std::string_view name) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

// Inline clips are searched first, so one of them hides an animation of the same name in the
// model.
std::shared_ptr<const AnimationClip> AnimatorController::FindClip(std::string_view name) const {
    for (const auto& clip : clips)
        if (clip->name == name) return clip;
    return model ? model->FindClip(name) : nullptr;
}

// Only content errors get the file name put in front; exceptions of the JSON library pass through
// unchanged for the caller to handle.
std::shared_ptr<const AnimatorController> AnimatorController::Parse(const nlohmann::json& json,
                                                                    const std::string& file) {
    try {
        return ParseController(json, file);
    } catch (const ContentError& e) {
        throw ContentError(file + ": " + e.what());
    }
}

namespace {

// The order of the sections matters: states look up clips, which may come from the model, and
// transitions look up states and parameters. Each look-up sees only what is already in the
// controller, so moving a section up would make valid names fail.
std::shared_ptr<const AnimatorController> ParseController(const nlohmann::json& json,
                                                          const std::string& file) {
    ObjectReader top(json, "");
    auto c = std::make_shared<AnimatorController>();
    c->file = file;
    if (const Json* model = top.Find("model")) {
        if (!model->is_string()) top.Fail("model", "the asset path of a glTF model", *model);
        // Caught and thrown again so that the message names the field: after Parse it reads file,
        // then "model", then the cause.
        try {
            c->model = LoadModel(model->get<std::string>());
        } catch (const ContentError& e) {
            top.FailText("model", e.what());
        }
    }
    c->rootMotionNode = top.String("rootMotionNode", std::string("Root"));
    if (const Json* clips = top.Array("clips")) {
        for (size_t i = 0; i < clips->size(); ++i) {
            auto clip = ReadInlineClip((*clips)[i], top.At("clips[" + std::to_string(i) + "]"));
            // Compares inline clips with each other only. A name shared with an animation of the
            // model is accepted, and FindClip then prefers the inline clip.
            for (const auto& other : c->clips)
                if (other->name == clip->name)
                    top.FailText("clips[" + std::to_string(i) + "].name",
                                 "a second clip named \"" + clip->name + "\"");
            c->clips.push_back(std::move(clip));
        }
    }
    if (const Json* parameters = top.Array("parameters")) {
        for (size_t i = 0; i < parameters->size(); ++i) {
            ObjectReader p((*parameters)[i], top.At("parameters[" + std::to_string(i) + "]"));
            AnimatorParameter parameter;
            parameter.name = p.String("name");
            std::string type = p.String("type");
            if (type != "trigger") p.Fail("type", "\"trigger\"", (*parameters)[i]["type"]);
            // The parameter is not in the list yet, so a hit here is an earlier one of the same
            // name.
            if (parameter.name.empty() || c->FindParameter(parameter.name) >= 0)
                p.FailText("name",
                           "expected a new, non-empty parameter name, got \"" + parameter.name + "\"");
            p.RejectUnknown();
            c->parameters.push_back(std::move(parameter));
        }
    }
    const Json& states = top.Require("states", "an array of states");
    if (!states.is_array() || states.empty()) top.Fail("states", "a non-empty array of states", states);
    for (size_t i = 0; i < states.size(); ++i) {
        ObjectReader s(states[i], top.At("states[" + std::to_string(i) + "]"));
        AnimatorState state;
        // Must equal the state's position in the list, because FindState returns it and
        // transitions store it. It holds since each pass either appends one state or throws.
        state.index = static_cast<int>(i);
        state.name = s.String("name");
        // "Any" is reserved: as the "from" of a transition it stands for all states, so a state of
        // that name could not be told apart from it.
        if (state.name.empty() || state.name == "Any" || c->FindState(state.name) >= 0)
            s.FailText("name",
                       "expected a new, non-empty state name other than \"Any\", got \"" + state.name + "\"");
        std::string clipName = s.String("clip");
        state.clip = c->FindClip(clipName);
        if (!state.clip)
            s.FailText("clip", "expected the name of an inline clip or of an animation of the model, got \"" +
                                   clipName + "\"");
        state.speed = s.Number("speed", 1.0f);
        if (state.speed < 0.0f) s.FailText("speed", "expected a speed of 0 or more");
        state.loop = s.Bool("loop", true);
        if (const Json* behaviours = s.Array("behaviours")) {
            for (size_t b = 0; b < behaviours->size(); ++b) {
                ObjectReader br((*behaviours)[b], s.At("behaviours[" + std::to_string(b) + "]"));
                std::string type = br.String("type");
                // Only the type name is checked and kept here. The instances belong to each
                // animator, since the controller is shared.
                if (!StateBehaviourRegistry::IsKnown(type))
                    br.FailText("type", "expected a known state behaviour type, got \"" + type + "\"");
                br.RejectUnknown();
                state.behaviours.push_back(type);
            }
        }
        s.RejectUnknown();
        c->states.push_back(std::move(state));
    }
    std::string defaultState = top.String("defaultState");
    // Looked up after all states are read, so the default may be any of them, not just the first.
    c->defaultState = c->FindState(defaultState);
    if (c->defaultState < 0)
        top.FailText("defaultState", "expected a state name, got \"" + defaultState + "\"");
    if (const Json* transitions = top.Array("transitions")) {
        for (size_t i = 0; i < transitions->size(); ++i) {
            ObjectReader t((*transitions)[i], top.At("transitions[" + std::to_string(i) + "]"));
            AnimatorTransition transition;
            std::string from = t.String("from");
            transition.from = from == "Any" ? AnimatorTransition::kAnyState : c->FindState(from);
            // The text is tested along with the number because FindState's -1 for an unknown name
            // and the marker for "Any" cannot be told apart by sign.
            if (from != "Any" && transition.from < 0)
                t.FailText("from", "expected \"Any\" or a state name, got \"" + from + "\"");
            std::string to = t.String("to");
            transition.to = c->FindState(to);
            if (transition.to < 0) t.FailText("to", "expected a state name, got \"" + to + "\"");
            // Without this field the transition keeps its initial trigger, and the condition
            // checks below count on that being negative.
            if (const Json* trigger = t.Find("trigger")) {
                if (!trigger->is_string()) t.Fail("trigger", "a trigger parameter name", *trigger);
                transition.trigger = c->FindParameter(trigger->get<std::string>());
                if (transition.trigger < 0)
                    t.FailText("trigger", "expected the name of a trigger parameter, got \"" +
                                              trigger->get<std::string>() + "\"");
            }
            // Values above 1 are accepted: normalised time goes on growing past the first play, so
            // 1.5 lies halfway through the second.
            if (const Json* exitTime = t.Find("exitTime")) {
                transition.exitTime = t.NumberOf(*exitTime, "exitTime");
                if (*transition.exitTime < 0.0f)
                    t.FailText("exitTime", "expected a normalised time of 0 or more");
            }
            transition.duration = t.Number("duration", 0.0f);
            if (transition.duration < 0.0f)
                t.FailText("duration", "expected a cross-fade of 0 or more seconds");
            t.RejectUnknown();
            // Both checks wait until trigger and exitTime have been read. A transition from "Any"
            // with only an exitTime of 1 passes this one and fails the next, which demands a
            // trigger.
            if (transition.trigger < 0 && !transition.exitTime)
                t.FailText("trigger", "expected a trigger or an exitTime (a transition needs a condition)");
            if (transition.from == AnimatorTransition::kAnyState && transition.trigger < 0)
                t.FailText("trigger",
                           "expected a trigger: a transition from \"Any\" would fire in every frame");
            c->transitions.push_back(transition);
        }
    }
    // One slot for "Any" and one per state, so that the candidates for a state are found without
    // scanning all transitions. The n + 1 slots fit only while kAnyState is -1: with 3 states
    // there are 4 slots, "Any" in slot 0 and state 2 in slot 3. Within a slot the indices keep the
    // order of the file.
    c->transitionsFrom.assign(c->states.size() + 1, {});
    for (size_t i = 0; i < c->transitions.size(); ++i)
        c->transitionsFrom[static_cast<size_t>(c->transitions[i].from - AnimatorTransition::kAnyState)].push_back(
            static_cast<int>(i));
    // Comes last, when all top-level sections have been asked for.
    top.RejectUnknown();
    return c;
}

} // namespace

// Returns nullptr after logging the cause if the file cannot be found, read or parsed. Failures
// are not cached, so the next call tries again. The assets folder is noted once at the start, so
// that later steps can tell whether it changed meanwhile.
std::shared_ptr<const AnimatorController> AnimatorController::Load(std::string_view assetPath) {
    const std::string root = Resources::Root().native();
    {
        std::lock_guard lock(CacheMutex());
        LoadedByPath& loaded = ByAssetPath();
        // The same asset path may lead to another file under a new folder, so the entries by path
        // are dropped. The tables keyed by real path stay.
        if (loaded.root != root) {
            loaded.controllers.clear();
            loaded.root = root;
        }
        auto it = loaded.controllers.find(assetPath);
        if (it != loaded.controllers.end()) return it->second;
    }
    std::string error;
    std::optional<std::filesystem::path> file = Resources::Resolve(assetPath, &error);
    if (!file) {
        Log::Write("Animator controller load failed: " + error);
        return nullptr;
    }
    // Second chance before reading: the file may have been loaded under another asset path, or
    // before the folder changed.
    std::string key = Resources::RealPath(*file).string();
    {
        // The lock ends with this block. Parsing may call LoadModel, which takes the same mutex,
        // so holding it on would deadlock.
        std::lock_guard lock(CacheMutex());
        auto it = Controllers().find(key);
        if (it != Controllers().end()) {
            // Another thread may have switched the table to a new folder since the first look-up;
            // an entry resolved under the old one must not go into it.
            if (ByAssetPath().root == root) ByAssetPath().controllers.emplace(assetPath, it->second);
            return it->second;
        }
    }
    RegularFileRead read = ReadRegularFile(*file, kMaxTextFileBytes);
    if (!read.Ok()) {
        Log::Write("Animator controller load failed: cannot read " + file->string() + ": " + read.reason);
        return nullptr;
    }
    std::shared_ptr<const AnimatorController> controller;
    try {
        controller = Parse(Json::parse(read.bytes), file->string());
    } catch (const Json::exception& e) {
        // parse_error, and out_of_range for a number no double can hold (1e999).
        Log::Write("Animator controller load failed: " + file->string() + ": " + e.what());
        return nullptr;
    } catch (const ContentError& e) {
        // The message already starts with the file name or path that Parse put there, so none is
        // added, unlike for the JSON errors above.
        Log::Write(std::string("Animator controller load failed: ") + e.what());
        return nullptr;
    }
    std::lock_guard lock(CacheMutex());
    Controllers()[key] = controller;
    if (ByAssetPath().root == root) ByAssetPath().controllers.emplace(assetPath, controller);
    return controller;
}

// Animators that hold a controller keep it alive through their shared pointers; only later loads
// read the files again. The noted assets folder stays, which is fine for an empty table.
void AnimatorController::ClearCache() {
    std::lock_guard lock(CacheMutex());
    Controllers().clear();
    ByAssetPath().controllers.clear();
    Models().clear();
}

} // namespace engine

/*
 * Plays one named clip at a time, driving the object's scale and its group's opacity from a
 * trigger to an end event. `SetTrigger` selects a clip and shows its first state, `Update`
 * advances it by game time, and the last step calls the end event on the object's other
 * components. `playing` is the index of the current clip, or -1 when idle, so the clip list must
 * not shrink while one plays.
 */
#include "platform/ui/WidgetAnimator.h"

#include "platform/Log.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/CanvasGroup.h"

#include <algorithm>

namespace engine {

ENGINE_REGISTER_COMPONENT(WidgetAnimator);

namespace {
// At t = 0.5 Linear gives 0.5, InQuad 0.25 and OutQuad 0.75. Any unrecognised name eases as
// OutQuad.
float Eased(std::string_view ease, float t) {
    if (ease == "Linear") return t;
    if (ease == "InQuad") return t * t;
    return t * (2.0f - t); // OutQuad
}
} // namespace

void WidgetAnimator::Clip::Describe(FieldVisitor& visitor) {
    visitor.Field("name", name);
    visitor.Field("duration", duration);
    visitor.Field("scaleFrom", scaleFrom);
    visitor.Field("scaleTo", scaleTo);
    visitor.Field("opacityFrom", opacityFrom);
    visitor.Field("opacityTo", opacityTo);
    visitor.Field("ease", ease);
    visitor.Field("endEvent", endEvent);
}

void WidgetAnimator::Describe(FieldVisitor& visitor) {
    visitor.StructList("clips", clips);
    visitor.Field("playOnEnable", playOnEnable);
}

void WidgetAnimator::SetTrigger(std::string_view trigger) {
    lastTrigger = std::string(trigger);
    for (size_t i = 0; i < clips.size(); ++i) {
        // With duplicate names the first clip in the list wins.
        if (clips[i].name != trigger) continue;
        playing = static_cast<int>(i);
        elapsed = 0.0f;
        // Applied at once, so the object does not keep its old scale and opacity until the next
        // `Update`.
        Apply(clips[i], 0.0f);
        return;
    }
    Log::Write("WidgetAnimator on '" + GetGameObject().Name() + "' has no clip named '" + lastTrigger + "'");
}

std::string_view WidgetAnimator::PlayingClip() const {
    // The view points into the clip's own name, so it is valid only while the clip list is
    // unchanged.
    return playing >= 0 ? std::string_view(clips[static_cast<size_t>(playing)].name) : std::string_view();
}

void WidgetAnimator::OnEnable() {
    if (!playOnEnable.empty()) SetTrigger(playOnEnable);
}

void WidgetAnimator::Update() {
    if (playing < 0) return;
    const Clip& clip = clips[static_cast<size_t>(playing)];
    elapsed += Time::DeltaTime();
    // A duration of zero or less finishes on the first update. Overshoot is clamped: 0.3 s into a
    // 0.25 s clip gives 1, so the end values are reached exactly.
    const float progress = clip.duration > 0.0f ? std::min(elapsed / clip.duration, 1.0f) : 1.0f;
    Apply(clip, progress);
    if (progress < 1.0f) return;
    // Cleared before the event is sent; clearing afterwards would cancel a clip that the receiver
    // starts.
    playing = -1;
    // Copied: the receiver may set another trigger or change the clips.
    const std::string operation = clip.endEvent;
    if (!operation.empty()) SendEndEvent(operation);
}

void WidgetAnimator::Apply(const Clip& clip, float progress) {
    const float t = Eased(clip.ease, progress);
    const float scale = clip.scaleFrom + (clip.scaleTo - clip.scaleFrom) * t;
    GetTransform().SetLocalScale({scale, scale, 1.0f});
    if (CanvasGroup* group = GetComponent<CanvasGroup>())
        group->SetAnimatedFloat("opacity", clip.opacityFrom + (clip.opacityTo - clip.opacityFrom) * t);
}

void WidgetAnimator::SendEndEvent(const std::string& operation) {
    bool received = false;
    GameObject& object = GetGameObject();
    // By index: a receiver may add components to the object.
    for (size_t i = 0; i < object.Components().size(); ++i) {
        Component* c = object.Components()[i].get();
        // The operation goes to every other component, not just the first that accepts it; the log
        // line appears only when none does.
        if (c != this && c->InvokeNamed(operation)) received = true;
    }
    if (!received)
        Log::Write("Animation event '" + operation + "' on '" + object.Name() + "' has no receiver");
}

} // namespace engine

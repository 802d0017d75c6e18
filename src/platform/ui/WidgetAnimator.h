#pragma once

#include "platform/core/Component.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class FieldVisitor;

// A small trigger-driven animator for widgets: named clips that scale the object (its
// Transform scale, uniformly in x and y, about the rectangle's pivot) and fade it (the
// "opacity" of the CanvasGroup on the object, when there is one), each from one value to
// another over a duration in game time. A trigger plays the clip of that name from its
// start, replacing the clip that was playing. When a clip reaches its end, the named
// operation in `endEvent` is called on the components of the object (Component::InvokeNamed),
// as animation events are: that is how a window learns that its "Close" animation ended.
//
// Windows use this until their animations are authored for the engine's keyframed animator;
// the contract (a trigger in, a named call at the end) is the same.
//
// Scene fields: "clips" (list of records: "name", "duration" (seconds, default 0.25),
// "scaleFrom", "scaleTo", "opacityFrom", "opacityTo" (floats, default 1), "ease" ("Linear",
// "OutQuad" (default) or "InQuad"), "endEvent" (operation name, default none)), and
// "playOnEnable" (the clip to play each time the object becomes active, default none).
class WidgetAnimator final : public Component {
    ENGINE_COMPONENT(WidgetAnimator)
public:
    struct Clip {
        std::string name;
        float duration = 0.25f;
        float scaleFrom = 1.0f;
        float scaleTo = 1.0f;
        float opacityFrom = 1.0f;
        float opacityTo = 1.0f;
        std::string ease = "OutQuad";
        std::string endEvent;
        void Describe(FieldVisitor& visitor);
    };

    std::vector<Clip> clips;
    std::string playOnEnable;

    // Plays the clip named `trigger` from its start. A name with no clip is logged and
    // changes nothing.
    void SetTrigger(std::string_view trigger);
    bool IsPlaying() const { return playing >= 0; }
    // The name of the clip that is playing, or empty.
    std::string_view PlayingClip() const;
    // The last trigger set (for tests and tools), or empty.
    const std::string& LastTrigger() const { return lastTrigger; }

    void Describe(FieldVisitor& visitor) override;

protected:
    void OnEnable() override;
    void Update() override;

private:
    void Apply(const Clip& clip, float progress);
    void SendEndEvent(const std::string& operation);

    int playing = -1;
    float elapsed = 0.0f;
    std::string lastTrigger;
};

} // namespace engine

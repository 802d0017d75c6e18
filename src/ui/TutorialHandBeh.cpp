/*
 * Plays a looping press gesture in which a hand dips and shrinks while a ripple grows and fades.
 * Update moves `phase`, the seconds into the cycle, and Pose derives the whole picture from it and
 * the rest values Awake recorded, so no error builds up between frames.
 */
#include "ui/TutorialHandBeh.h"

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace handoff {

ENGINE_REGISTER_COMPONENT(TutorialHandBeh);

namespace {

// Eases in and out with no slope at either end; 0.25 gives 0.15625 and 0.5 gives 0.5.
float SmoothStep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace

// The rest values must be read before Pose first overwrites the position and alpha.
void TutorialHandBeh::Awake() {
    if (hand) handRest = hand->anchoredPosition;
    if (ripple)
        if (engine::RectTransform* rect = ripple->GetComponent<engine::RectTransform>()) rippleSize = rect->sizeDelta;
    if (ripple) rippleAlpha = ripple->color.a;
}

void TutorialHandBeh::OnEnable() {
    phase = 0.0f;
    Pose();
}

bool TutorialHandBeh::IsPressed() const {
    return phase >= kPressSeconds && phase < kPressSeconds + kHoldSeconds;
}

void TutorialHandBeh::Update() {
    // The remainder carries over into the next cycle, and unscaled time keeps the hand moving
    // while game time is slowed or stopped.
    phase = std::fmod(phase + engine::Time::UnscaledDeltaTime(), kCycleSeconds);
    Pose();
}

void TutorialHandBeh::Pose() {
    // 0 at rest, 1 pressed: down, hold, back up.
    const float down = phase < kPressSeconds ? SmoothStep(phase / kPressSeconds)
                       : phase < kPressSeconds + kHoldSeconds
                           ? 1.0f
                           : 1.0f - SmoothStep((phase - kPressSeconds - kHoldSeconds) / kLiftSeconds);
    if (engine::RectTransform* rect = hand.Get()) {
        rect->anchoredPosition = handRest - glm::vec2(0.0f, kPressDepth * down);
        const float scale = 1.0f - (1.0f - kPressScale) * down;
        rect->GetTransform().SetLocalScale(glm::vec3(scale, scale, 1.0f));
    }
    // The ripple spreads and fades from the moment the finger touches.
    if (engine::Image* image = ripple.Get()) {
        const float t = (phase - kPressSeconds) / kRippleSeconds;
        const bool spreading = t >= 0.0f && t < 1.0f;
        // Fast at first, then slowing: at t = 0.5 this is 0.75, so the scale is 0.8125 while half
        // the alpha is left. Outside the spread it goes unused.
        const float eased = 1.0f - (1.0f - t) * (1.0f - t);
        image->color.a = spreading ? rippleAlpha * (1.0f - t) : 0.0f;
        if (engine::RectTransform* rect = image->GetComponent<engine::RectTransform>())
            rect->GetTransform().SetLocalScale(glm::vec3(spreading ? 0.25f + 0.75f * eased : 0.25f));
    }
}

void TutorialHandBeh::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("hand", hand);
    visitor.Field("ripple", ripple);
}

} // namespace handoff

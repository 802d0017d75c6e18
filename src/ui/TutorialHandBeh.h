#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace engine {
class Image;
class RectTransform;
} // namespace engine

namespace handoff {

// The tutorial's hand tapping the screen: it presses down, a ripple spreads from its
// fingertip, it lifts again, over and over. Runs on real time from the moment it is shown
// (each showing starts with a press), so it plays the same at any time scale.
//
// It sits on the tutorial widget. Scene fields: "hand" (the hand's RectTransform, whose
// anchored position is its rest place), "ripple" (the ripple's Image; its RectTransform sits
// at the fingertip and its size is the ripple's full size).
class TutorialHandBeh final : public engine::Component {
    ENGINE_COMPONENT(TutorialHandBeh)
public:
    // One tap: the press down, the hold, the lift, the pause before the next.
    static constexpr float kCycleSeconds = 1.1f;
    static constexpr float kPressSeconds = 0.22f;
    static constexpr float kHoldSeconds = 0.1f;
    static constexpr float kLiftSeconds = 0.3f;
    static constexpr float kRippleSeconds = 0.55f;
    // How far the hand moves down as it presses (canvas units) and how small it gets.
    static constexpr float kPressDepth = 28.0f;
    static constexpr float kPressScale = 0.9f;

    engine::Ref<engine::RectTransform> hand;
    engine::Ref<engine::Image> ripple;

    // Seconds into the current tap.
    float Phase() const { return phase; }
    // The hand is down, touching the screen.
    bool IsPressed() const;

    void Describe(engine::FieldVisitor& visitor) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    void Pose();

    glm::vec2 handRest{0.0f};
    glm::vec2 rippleSize{0.0f};
    float rippleAlpha = 1.0f;
    float phase = 0.0f;
};

} // namespace handoff

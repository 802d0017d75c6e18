#pragma once

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

#include <array>
#include <functional>

namespace engine {
class Image;
class RectTransform;
class Text;
class Transform;
} // namespace engine

namespace handoff {

// The HUD's coin counter coming alive: a pulse of the counter at each pick-up, and after a
// won level the level's coins flying from the goal to the counter, which counts up as they
// land. Runs on real time, so that it plays the same at any time scale. Its flying coins are
// made once, when it is created, and reused.
//
// It sits on an object stretched over the HUD. Scene fields: "target" (the counter's coin
// icon, RectTransform reference), "counter" (the counter's Text), "pulsed" (the Transform
// that pulses, the counter's pill).
class CoinsToCounterBeh final : public engine::Component {
    ENGINE_COMPONENT(CoinsToCounterBeh)
public:
    static constexpr int kMaxFlyingCoins = 10;
    static constexpr float kFlightSeconds = 0.55f;
    static constexpr float kStaggerSeconds = 0.07f;
    static constexpr float kPulseSeconds = 0.25f;

    engine::Ref<engine::RectTransform> target;
    engine::Ref<engine::Text> counter;
    engine::Ref<engine::Transform> pulsed;

    // Flies up to kMaxFlyingCoins coins from `fromScreen` (pixels from the bottom-left) to the
    // counter; the counter shows `startTotal` and reaches `startTotal + coins` as the last one
    // lands, then `onDone` runs. With no coins, `onDone` runs at once.
    void Play(const glm::vec2& fromScreen, int coins, int startTotal, std::function<void()> onDone);
    bool IsPlaying() const { return playing; }
    // Grows the counter for a moment and lets it settle back.
    void Pulse();
    // How long Play takes for `coins` coins, in real seconds.
    static float FlightDuration(int coins);

    void Describe(engine::FieldVisitor& visitor) override;

protected:
    void Awake() override;
    void Update() override;

private:
    struct Flyer {
        engine::Ref<engine::RectTransform> rect;
        engine::Ref<engine::Image> image;
    };
    glm::vec2 ToLocal(const glm::vec2& canvasPoint) const;
    void ShowCount(int total);

    std::array<Flyer, kMaxFlyingCoins> flyers;
    bool playing = false;
    float elapsed = 0.0f;
    int flying = 0;
    int coins = 0;
    int startTotal = 0;
    int landed = 0;
    glm::vec2 from{0.0f};
    std::function<void()> onDone;
    float pulseLeft = 0.0f;
};

} // namespace handoff

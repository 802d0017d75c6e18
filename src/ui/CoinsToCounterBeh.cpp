/*
 * Keeps a fixed pool of coin images and, for each Play, moves some of them along staggered curved
 * paths towards the target while a text counts up. Play records the run's state and takes the
 * first step itself; later Update calls advance it until the last coin lands and the completion
 * callback runs. The pulse has its own timer in Update, so it works with or without a flight, and
 * each landing restarts it.
 */
#include "ui/CoinsToCounterBeh.h"

#include "foundation/Utils.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace handoff {

ENGINE_REGISTER_COMPONENT(CoinsToCounterBeh);

void CoinsToCounterBeh::Awake() {
    for (Flyer& flyer : flyers) {
        engine::GameObject& coin = engine::GameObject::Create("FlyingCoin");
        coin.GetTransform().SetParent(&GetTransform(), false);
        auto& rect = coin.AddComponent<engine::RectTransform>();
        // Both anchors sit in the parent's minimum corner, the origin ToLocal measures from, so
        // its results can be used directly as anchored positions.
        rect.anchorMin = rect.anchorMax = glm::vec2(0.0f);
        rect.sizeDelta = glm::vec2(84.0f);
        auto& image = coin.AddComponent<engine::Image>();
        image.sprite = "Textures/UI/Coin";
        image.color = {1.0f, 0.76f, 0.03f, 1.0f};
        coin.SetActive(false);
        flyer = {engine::Ref<engine::RectTransform>(rect), engine::Ref<engine::Image>(image)};
    }
}

// The last coin starts one stagger step per earlier coin late, then needs a full flight: 3 coins
// take 0.55 + 2 * 0.07 = 0.69 s, and 10 or more take 1.18 s.
float CoinsToCounterBeh::FlightDuration(int coins) {
    const int flown = std::min(coins, kMaxFlyingCoins);
    return flown <= 0 ? 0.0f : kFlightSeconds + kStaggerSeconds * static_cast<float>(flown - 1);
}

void CoinsToCounterBeh::Play(const glm::vec2& fromScreen, int coinCount, int total, std::function<void()> done) {
    coins = std::max(coinCount, 0);
    startTotal = total;
    flying = std::min(coins, kMaxFlyingCoins);
    landed = 0;
    elapsed = 0.0f;
    onDone = std::move(done);
    ShowCount(startTotal);
    // The flight starts where the goal shows on the screen, in this object's own units.
    const engine::UiRect screen = GetComponent<engine::RectTransform>()->ScreenRect();
    const engine::UiRect canvas = GetComponent<engine::RectTransform>()->CanvasRect();
    // The lower bound of 1 avoids dividing by zero when the rectangle has no size on the screen.
    const glm::vec2 fraction = (fromScreen - screen.min) / glm::max(screen.max - screen.min, glm::vec2(1.0f));
    from = ToLocal(canvas.min + fraction * (canvas.max - canvas.min));
    if (flying == 0) {
        playing = false;
        // The member is emptied before the callback runs, so a callback that calls Play again
        // keeps the new one it stores.
        Utils::SafeInvoke(std::exchange(onDone, nullptr));
        return;
    }
    playing = true;
    Update();
}

void CoinsToCounterBeh::Pulse() { pulseLeft = kPulseSeconds; }

glm::vec2 CoinsToCounterBeh::ToLocal(const glm::vec2& canvasPoint) const {
    const engine::UiRect own = GetComponent<engine::RectTransform>()->CanvasRect();
    return canvasPoint - own.min;
}

void CoinsToCounterBeh::ShowCount(int total) {
    if (engine::Text* text = counter.Get()) text->SetText(std::to_string(total));
}

void CoinsToCounterBeh::Update() {
    const float dt = engine::Time::UnscaledDeltaTime();
    if (pulseLeft > 0.0f) {
        // Stopping at exactly zero makes the last step compute sin(0), which returns the scale to
        // 1.
        pulseLeft = std::max(pulseLeft - dt, 0.0f);
        // Up quickly, back slowly: a sine over the pulse, at most a quarter bigger.
        const float grow = 0.25f * std::sin(3.14159265f * pulseLeft / kPulseSeconds);
        if (engine::Transform* node = pulsed.Get()) node->SetLocalScale(glm::vec3(1.0f + grow, 1.0f + grow, 1.0f));
    }
    if (!playing) return;
    elapsed += dt;
    // Read again at each step, so the coins follow a target that moves during the flight.
    const glm::vec2 to = target ? ToLocal(target->CanvasRect().Center()) : from;
    for (int i = 0; i < flying; ++i) {
        Flyer& flyer = flyers[static_cast<size_t>(i)];
        // Each coin has its own clock: at 0.345 s, coin 1 is at (0.345 - 0.07) / 0.55 = 0.5,
        // halfway.
        const float t = (elapsed - kStaggerSeconds * static_cast<float>(i)) / kFlightSeconds;
        const bool inFlight = t > 0.0f && t < 1.0f;
        if (flyer.rect) {
            flyer.rect->GetGameObject().SetActive(inFlight);
            if (inFlight) {
                // Eased in, with a sideways bow so that the coins fan out.
                const float eased = t * t * (3.0f - 2.0f * t);
                // Even coins bow left and odd ones right, coin 3 by up to 76 units; the sine is
                // zero at both ends, so start and landing stay put.
                const float bow = std::sin(3.14159265f * t) * (static_cast<float>(i % 2) * 2.0f - 1.0f) *
                                  (40.0f + 12.0f * static_cast<float>(i));
                flyer.rect->anchoredPosition = glm::mix(from, to, eased) + glm::vec2(bow, 0.0f);
                flyer.rect->GetTransform().SetLocalScale(glm::vec3(1.0f - 0.35f * eased));
            }
        }
        // Coins land in index order, so this counts each one once, even when a long frame lands
        // several together.
        if (t >= 1.0f && i >= landed) {
            // With 25 coins on 10 flyers, the first landing adds 25 * 1 / 10 = 2 and the tenth
            // reaches 25.
            landed = i + 1;
            // Each landing adds its share, so the last one shows the whole reward.
            ShowCount(startTotal + coins * landed / flying);
            Pulse();
        }
    }
    if (landed >= flying) {
        playing = false;
        Utils::SafeInvoke(std::exchange(onDone, nullptr));
    }
}

void CoinsToCounterBeh::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("target", target);
    visitor.Field("counter", counter);
    visitor.Field("pulsed", pulsed);
}

} // namespace handoff

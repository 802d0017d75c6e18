#include "tools/FpsCounter.h"

#include "platform/core/Time.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/ui/Text.h"

#include <cfenv>
#include <cmath>
#include <string>

namespace handoff {

ENGINE_REGISTER_COMPONENT(FpsCounter);

std::string FpsCounter::Format(float rate) {
    if (!std::isfinite(rate)) return "0";
    // nearbyint rounds in the current mode, which is to nearest with ties to even unless
    // someone changed it; make sure for the duration of the call.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const auto rounded = static_cast<long long>(std::nearbyint(static_cast<double>(rate)));
    std::fesetround(previous);
    return std::to_string(rounded);
}

void FpsCounter::Start() {
    text = engine::Ref<engine::Text>(GetComponent<engine::Text>());
    const float dt = engine::Time::UnscaledDeltaTime();
    if (dt > 0.0f) fps = 1.0f / dt;
}

void FpsCounter::Update() {
    const float dt = engine::Time::UnscaledDeltaTime();
    if (dt > 0.0f) fps = fps * 0.95f + 0.05f / dt;
    if (engine::Text* label = text.Get()) label->SetText(Format(fps));
}

} // namespace handoff

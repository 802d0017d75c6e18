#include "ui/UIFadeBeh.h"

#include "foundation/Initializer.h"
#include "foundation/Utils.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"
#include "platform/ui/Image.h"

#include <cmath>
#include <memory>
#include <utility>

namespace handoff {

ENGINE_REGISTER_COMPONENT(UIFadeBeh);

namespace {
// The state of one fade run.
struct FadeRun {
    float elapsed = 0.0f;
    float duration = UIFadeBeh::kDuration;
};

// The alpha curves of the two fades: a slow start to opaque, a straight line to clear.
float FadeInAlpha(float progress) {
    return std::pow(progress, 1.5f);
}

float FadeOutAlpha(float progress) {
    return 1.0f - progress;
}

// Shows `overlay` and moves its alpha along `alpha` (from the part of the duration gone,
// 0 at the start and 1 at the end) until the duration has run, then runs `cb`; with
// `hideAtEnd` the overlay is hidden after it.
void StartFade(UIFadeBeh& overlay, float (*alpha)(float progress), bool hideAtEnd, UIFadeBeh::Action cb) {
    overlay.SetAlpha(alpha(0.0f));
    overlay.GetGameObject().SetActive(true);
    auto run = std::make_shared<FadeRun>();
    engine::Ref<UIFadeBeh> self(&overlay);
    // The condition is tested once inside the call and then at every end of frame, each time
    // adding the frame's delta: the starting frame counts twice.
    Initializer::WaitForCondition(
        [self, run, alpha] {
            UIFadeBeh* fade = self.Get();
            if (!fade) return true; // the overlay is gone: end quietly
            run->elapsed += engine::Time::DeltaTime();
            fade->SetAlpha(alpha(run->elapsed / run->duration));
            return run->elapsed >= run->duration;
        },
        [self, alpha, hideAtEnd, cb = std::move(cb)] {
            UIFadeBeh* fade = self.Get();
            if (!fade) return;
            fade->SetAlpha(alpha(1.0f));
            Utils::SafeInvoke(cb);
            if (hideAtEnd) fade->GetGameObject().SetActive(false);
        });
}

} // namespace

void UIFadeBeh::SetAlpha(float a) {
    img->SetAlpha(a);
}

void UIFadeBeh::FadeIn(Action cb) {
    StartFade(*this, FadeInAlpha, false, std::move(cb));
}

void UIFadeBeh::FadeOut(Action cb) {
    StartFade(*this, FadeOutAlpha, true, std::move(cb));
}

void UIFadeBeh::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("img", img);
}

} // namespace handoff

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

namespace handoff {

ENGINE_REGISTER_COMPONENT(UIFadeBeh);

namespace {
// The state of one fade run.
struct FadeRun {
    float elapsed = 0.0f;
    float duration = UIFadeBeh::kDuration;
};
} // namespace

void UIFadeBeh::SetAlpha(float a) {
    img->SetAlpha(a);
}

void UIFadeBeh::FadeIn(Action cb) {
    SetAlpha(0.0f);
    GetGameObject().SetActive(true);
    auto run = std::make_shared<FadeRun>();
    engine::Ref<UIFadeBeh> self(this);
    // The condition is tested once inside the call and then at every end of frame, each time
    // adding the frame's delta: the starting frame counts twice.
    Initializer::WaitForCondition(
        [self, run] {
            UIFadeBeh* fade = self.Get();
            if (!fade) return true; // the overlay is gone: end quietly
            run->elapsed += engine::Time::DeltaTime();
            fade->SetAlpha(std::pow(run->elapsed / run->duration, 1.5f));
            return run->elapsed >= run->duration;
        },
        [self, cb = std::move(cb)] {
            UIFadeBeh* fade = self.Get();
            if (!fade) return;
            fade->SetAlpha(1.0f);
            Utils::SafeInvoke(cb);
        });
}

void UIFadeBeh::FadeOut(Action cb) {
    SetAlpha(1.0f);
    GetGameObject().SetActive(true);
    auto run = std::make_shared<FadeRun>();
    engine::Ref<UIFadeBeh> self(this);
    Initializer::WaitForCondition(
        [self, run] {
            UIFadeBeh* fade = self.Get();
            if (!fade) return true;
            run->elapsed += engine::Time::DeltaTime();
            fade->SetAlpha(1.0f - run->elapsed / run->duration);
            return run->elapsed >= run->duration;
        },
        [self, cb = std::move(cb)] {
            UIFadeBeh* fade = self.Get();
            if (!fade) return;
            fade->SetAlpha(0.0f);
            Utils::SafeInvoke(cb);
            fade->GetGameObject().SetActive(false);
        });
}

void UIFadeBeh::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("img", img);
}

} // namespace handoff

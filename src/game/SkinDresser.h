#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace engine {
class ModelInstance;
}

namespace handoff {

class LevelInstancesLocator;
struct Skin;

// Dresses a level's ball in the worn ball skin and every team-mate in the worn kit (the
// defenders keep their own colours), and keeps them dressed: when the wardrobe's change count
// moves (a purchase or a wear, from the shop or anywhere) it dresses them again in the same
// frame's update. The check is one integer compare a frame; the store is read only when
// something changed. Sits on the level's root, so it goes with the level.
class SkinDresser final : public engine::Component {
    ENGINE_COMPONENT(SkinDresser)
public:
    // Dresses the level's ball and heroes now and follows the wardrobe from here on. With no
    // store bound the models keep their own colours (the free skins).
    void Dress(LevelInstancesLocator& level);

    // Gives every renderer of `model` the skin's slot colours (linear) and its pattern and
    // glow; a skin without a pattern clears the one an earlier skin left.
    static void ApplyTo(engine::ModelInstance& model, const Skin& skin);

protected:
    void Update() override;

private:
    void DressNow();

    engine::Ref<LevelInstancesLocator> level;
    unsigned dressedAtChange = 0;
};

} // namespace handoff

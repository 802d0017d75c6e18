/*
 * Puts the worn ball and kit skins on a level's models and repeats it when the wardrobe changes.
 * Dress remembers the level and paints at once; after that Update compares change counts and calls
 * DressNow on a difference. DressNow asks the wardrobe for both worn skins, finds each actor's
 * model and passes the pair to ApplyTo. The level and its heroes are held through Ref, so each is
 * tested before use.
 */
#include "game/SkinDresser.h"

#include "actors/BallBeh.h"
#include "actors/HeroBehaviour.h"
#include "game/LevelInstancesLocator.h"
#include "game/SkinCatalogue.h"
#include "game/SkinWardrobe.h"
#include "platform/core/GameObject.h"
#include "platform/render/MeshRenderer.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/storage/PlayerPrefs.h"

namespace handoff {

ENGINE_REGISTER_COMPONENT(SkinDresser);

namespace {

// A value outside the listed kinds also ends as None, so it draws no pattern.
engine::SurfacePattern::Kind PatternKind(SkinPattern::Kind kind) {
    switch (kind) {
    case SkinPattern::Kind::Stripes: return engine::SurfacePattern::Kind::Stripes;
    case SkinPattern::Kind::Halves: return engine::SurfacePattern::Kind::Halves;
    case SkinPattern::Kind::None: break;
    }
    return engine::SurfacePattern::Kind::None;
}

// The actor's own model: the ball's, or a hero's but never the ball it may be carrying.
engine::ModelInstance* ModelOf(engine::Component& actor) {
    const bool isBall = actor.GetGameObject().GetComponent<BallBeh>() != nullptr;
    // A ball under a hero has a BallBeh above its model and is passed over. Kit and ball share
    // slots 1 and 7, so without this test the jersey and trim colours could land on the ball.
    for (engine::ModelInstance* model : actor.GetGameObject().GetComponentsInChildren<engine::ModelInstance>(true))
        if (isBall || !model->GetGameObject().GetComponentInParent<BallBeh>()) return model;
    return nullptr;
}

} // namespace

void SkinDresser::ApplyTo(engine::ModelInstance& model, const Skin& skin) {
    // Slots the skin does not list keep their colour. Going from one skin to another leaves no
    // remains because all skins of a kind in the catalogue list the same slots.
    for (const auto& [slot, colour] : skin.slotColours)
        model.SetColor(slot, glm::vec4(LinearSlotColour(colour), 1.0f));
    engine::SurfacePattern pattern;
    pattern.kind = PatternKind(skin.pattern.kind);
    if (pattern.kind != engine::SurfacePattern::Kind::None) {
        pattern.slot = skin.pattern.slot;
        pattern.colour = glm::vec4(LinearSlotColour(skin.pattern.colour), 1.0f);
        pattern.axis = skin.pattern.axis;
        pattern.spacing = skin.pattern.spacing;
    }
    // Kept apart from the pattern test, since a skin may glow with no pattern, as kit.midnight
    // does.
    if (skin.glow > 0.0f) {
        pattern.glowSlot = skin.glowSlot;
        pattern.glow = skin.glow;
    }
    model.SetPattern(pattern);
}

void SkinDresser::Dress(LevelInstancesLocator& levelToDress) {
    level = engine::Ref<LevelInstancesLocator>(levelToDress);
    DressNow();
}

void SkinDresser::Update() {
    if (SkinWardrobe::ChangeCount() != dressedAtChange && level) DressNow();
}

void SkinDresser::DressNow() {
    // Noted before the early return, so a call that finds no level or no store is not repeated
    // every frame; the next try comes with the next change or the next Dress.
    dressedAtChange = SkinWardrobe::ChangeCount();
    LevelInstancesLocator* locator = level.Get();
    if (!locator || !engine::PlayerPrefs::Bound()) return;
    const Skin& ball = SkinWardrobe::Worn(SkinKind::Ball);
    const Skin& kit = SkinWardrobe::Worn(SkinKind::Kit);
    if (BallBeh* levelBall = locator->Ball())
        if (engine::ModelInstance* model = ModelOf(*levelBall)) ApplyTo(*model, ball);
    for (const engine::Ref<HeroBehaviour>& hero : *locator->Heroes())
        if (HeroBehaviour* h = hero.Get())
            if (engine::ModelInstance* model = ModelOf(*h)) ApplyTo(*model, kit);
}

} // namespace handoff

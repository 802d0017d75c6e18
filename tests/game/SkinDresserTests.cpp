// The worn skins on a level as it is played: the ball and every team-mate dressed after
// set-up, dressed again the frame a skin is worn, the defenders never, and the worn skins
// back after a restart.
#include "game/support/GameSessionFixture.h"

#include "actors/BallBeh.h"
#include "actors/EnemyBeh.h"
#include "actors/HeroBehaviour.h"
#include "game/LevelInstancesLocator.h"
#include "game/SkinCatalogue.h"
#include "game/SkinWardrobe.h"
#include "persistence/CurrencyType.h"
#include "persistence/MyPlayerPrefs.h"
#include "platform/core/GameObject.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ModelAsset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace handoff::testing {
namespace {

// Every renderer of an actor's own model: the ball a holder carries sits under the holder but
// is not part of it.
std::vector<engine::MeshRenderer*> RenderersOf(engine::Component& actor) {
    std::vector<engine::MeshRenderer*> own;
    const bool isBall = actor.GetGameObject().GetComponent<BallBeh>() != nullptr;
    for (engine::MeshRenderer* renderer : actor.GetGameObject().GetComponentsInChildren<engine::MeshRenderer>(true))
        if (isBall || !renderer->GetGameObject().GetComponentInParent<BallBeh>()) own.push_back(renderer);
    return own;
}

const std::vector<engine::MeshPrimitive>& PartsOf(const engine::MeshRenderer& renderer) {
    return renderer.model->meshes.at(static_cast<std::size_t>(renderer.meshIndex)).primitives;
}

class SkinDresserTest : public GameSessionFixture {
protected:
    static void Afford() { MyPlayerPrefs::SetCurrencyCount(CurrencyType::Coins, 1000000); }
    static void Own(const Skin& skin) {
        if (!SkinWardrobe::IsOwned(skin)) ASSERT_EQ(SkinWardrobe::Buy(skin, 1).outcome, SkinWardrobe::Outcome::Bought);
        ASSERT_TRUE(SkinWardrobe::Wear(skin));
    }
    void Restart() {
        session.reset();
        Reopen();
        Start(1);
    }

    // Every part of the actor's model in a slot the skin sets draws the skin's linear colour,
    // and every renderer carries the skin's pattern and glow.
    static void ExpectDressed(engine::Component& actor, const Skin& skin, const std::string& who) {
        SCOPED_TRACE(who + " in " + std::string(skin.id));
        const std::vector<engine::MeshRenderer*> renderers = RenderersOf(actor);
        ASSERT_FALSE(renderers.empty());
        int partsChecked = 0;
        for (engine::MeshRenderer* renderer : renderers) {
            for (const engine::MeshPrimitive& part : PartsOf(*renderer))
                for (const auto& [slot, colour] : skin.slotColours)
                    if (part.colorSlot == slot) {
                        const glm::vec4 drawn = renderer->ColorFor(slot, part.baseColor);
                        const glm::vec3 expected = LinearSlotColour(colour);
                        for (int c = 0; c < 3; ++c) ASSERT_NEAR(drawn[c], expected[c], 1e-5f) << "slot " << slot;
                        ++partsChecked;
                    }
            const engine::SurfacePattern& pattern = renderer->Pattern();
            EXPECT_EQ(static_cast<int>(pattern.kind), static_cast<int>(skin.pattern.kind));
            if (skin.pattern.kind != SkinPattern::Kind::None) {
                EXPECT_EQ(pattern.slot, skin.pattern.slot);
                EXPECT_NEAR(pattern.colour.r, LinearSlotColour(skin.pattern.colour).r, 1e-5f);
                EXPECT_EQ(pattern.axis, skin.pattern.axis);
            }
            EXPECT_EQ(pattern.glowSlot, skin.glow > 0.0f ? skin.glowSlot : 0);
            EXPECT_FLOAT_EQ(pattern.glow, skin.glow);
        }
        EXPECT_GT(partsChecked, 0) << "no part of the model is in a slot the skin sets";
    }

    void ExpectLevelDressed(const Skin& ball, const Skin& kit) {
        ExpectDressed(*Instance().Ball(), ball, "the ball");
        for (std::size_t n = 0; n < Instance().Heroes()->size(); ++n)
            ExpectDressed(Hero(n), kit, "hero " + std::to_string(n));
        // The defenders draw their model's own colours, with no pattern, whatever is worn.
        ASSERT_FALSE(Instance().Enemies()->empty());
        for (const engine::Ref<EnemyBeh>& enemy : *Instance().Enemies())
            for (engine::MeshRenderer* renderer : RenderersOf(*enemy)) {
                for (const engine::MeshPrimitive& part : PartsOf(*renderer))
                    EXPECT_EQ(renderer->ColorFor(part.colorSlot, part.baseColor), part.baseColor);
                EXPECT_EQ(renderer->Pattern(), engine::SurfacePattern{});
            }
    }
};

TEST_F(SkinDresserTest, EveryWornSkinIsOnTheBallAndEveryTeamMateAfterARestartAndNotOnTheDefenders) {
    const std::vector<const Skin*> balls = SkinsOfKind(SkinKind::Ball);
    const std::vector<const Skin*> kits = SkinsOfKind(SkinKind::Kit);
    Start(1);
    ExpectLevelDressed(DefaultSkin(SkinKind::Ball), DefaultSkin(SkinKind::Kit));
    // Every skin once, plain, patterned and glowing ones, each worn over another one's look.
    for (std::size_t n = 1; n < std::max(balls.size(), kits.size()); ++n) {
        const Skin& ball = *balls[n % balls.size()];
        const Skin& kit = *kits[n % kits.size()];
        Afford();
        Own(ball);
        Own(kit);
        Restart();
        ExpectLevelDressed(ball, kit);
    }
}

TEST_F(SkinDresserTest, WearingASkinDuringPlayDressesTheLevelInTheNextFrame) {
    const Skin& striped = *FindSkin("ball.mint");
    const Skin& glowing = *FindSkin("kit.midnight");
    Afford();
    Own(striped);
    Own(glowing);
    Start(1);
    ExpectLevelDressed(striped, glowing);
    TapAndStep(); // the run is going
    Step(10);

    // Back to the free skins: the patterns and the glow go with them.
    ASSERT_TRUE(SkinWardrobe::Wear(DefaultSkin(SkinKind::Ball)));
    ASSERT_TRUE(SkinWardrobe::Wear(DefaultSkin(SkinKind::Kit)));
    Step();
    ExpectLevelDressed(DefaultSkin(SkinKind::Ball), DefaultSkin(SkinKind::Kit));

    // A purchase while the level is shown dresses it too.
    const Skin& halves = *FindSkin("kit.lagoon");
    ASSERT_EQ(SkinWardrobe::Buy(halves, 5).outcome, SkinWardrobe::Outcome::Bought);
    Step();
    ExpectLevelDressed(DefaultSkin(SkinKind::Ball), halves);

    // And the restart shows what was worn last.
    Restart();
    ExpectLevelDressed(DefaultSkin(SkinKind::Ball), halves);
}

} // namespace
} // namespace handoff::testing

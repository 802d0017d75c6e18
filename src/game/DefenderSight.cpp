#include "game/DefenderSight.h"

#include "actors/BallBeh.h"
#include "actors/CameraController.h"
#include "actors/EnemyBeh.h"
#include "actors/HeroBehaviour.h"
#include "game/LevelController.h"
#include "game/LevelInstancesLocator.h"
#include "platform/core/GameObject.h"

#include <algorithm>

namespace handoff {

namespace {

glm::vec2 Ground(const glm::vec3& p) {
    return {p.x, p.z};
}

float DistanceToSegment(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    const float length2 = glm::dot(ab, ab);
    const float t = length2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / length2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + t * ab));
}

} // namespace

DefenderSight MeasureDefenderSight(int level, const std::vector<int>& taps, const BotSettings& settings) {
    DefenderSight sight;
    ScratchSession run(level, settings, taps);
    LevelController* controller = run.SetUp();
    if (!controller) return sight;
    LevelInstancesLocator& locator = *controller->InstancesLocator();
    const EnemyList& enemies = *locator.Enemies();
    // The frame since which each defender has been in view (-1: out of view), and whether it
    // was within reach in the last frame.
    std::vector<int> inViewSince(enemies.size(), -1);
    std::vector<bool> reaching(enemies.size(), false);
    int leastLead = -1;
    while (true) {
        const SessionSnapshot s = run.session.Snapshot();
        if (s.Ended() || run.session.Frame() >= settings.maxFrames) break;
        const int frame = run.session.Frame();
        CameraController* rig = locator.Camera();
        HeroBehaviour* holder = controller->CurrentHero();
        BallBeh* ball = controller->Ball();
        const bool inFlight = ball && ball->IsInFlight();
        // The lane that matters is the one the ball is flying along: a defender beside the lane
        // to a receiver still far ahead takes nothing until a pass is thrown past it.
        glm::vec3 from(0.0f), to(0.0f);
        bool lane = false;
        if (inFlight) {
            from = ball->GetTransform().Position();
            if (HeroBehaviour* next = controller->NextHero()) {
                to = next->GetTransform().Position();
                lane = true;
            }
        }
        for (size_t i = 0; i < enemies.size(); ++i) {
            EnemyBeh* enemy = enemies[i].Get();
            if (!enemy || !enemy->GetGameObject().ActiveInHierarchy()) {
                inViewSince[i] = -1;
                reaching[i] = false;
                continue;
            }
            const glm::vec3 p = enemy->GetTransform().Position();
            const bool inView = rig && rig->IsPointInView(p + glm::vec3(0.0f, 1.0f, 0.0f));
            if (!inView)
                inViewSince[i] = -1;
            else if (inViewSince[i] < 0)
                inViewSince[i] = frame;
            // Only once the level runs: before the first tap nothing comes at anyone.
            bool reaches = false;
            if (controller->IsLevelStarted() && (holder || inFlight)) {
                if (holder && glm::distance(Ground(p), Ground(from)) < kReachHolder) reaches = true;
                if (lane && DistanceToSegment(Ground(p), Ground(from), Ground(to)) < kReachLane) reaches = true;
            }
            if (reaches && !reaching[i]) {
                ++sight.approaches;
                const int lead = inViewSince[i] < 0 ? 0 : frame - inViewSince[i];
                if (leastLead < 0 || lead < leastLead) {
                    leastLead = lead;
                    sight.enemy = enemy->GetGameObject().Name();
                    sight.frame = frame;
                }
            }
            reaching[i] = reaches;
        }
        run.session.Step();
    }
    if (leastLead >= 0) sight.leastLeadSeconds = leastLead * HeadlessSession::kFrameSeconds;
    return sight;
}

} // namespace handoff

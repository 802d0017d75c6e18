/*
 * Steps a world by hand at a fixed frame length and gives it the scripted input by address.
 */
#include "support/HeadlessWorld.h"

namespace testing_support {

HeadlessWorld::HeadlessWorld(engine::WorldSettings settings) : world(settings) { world.SetInputSource(&input); }

void HeadlessWorld::Step(int frames) {
    for (int i = 0; i < frames; ++i) world.Step(kFrame);
}

bool HeadlessWorld::RunUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        world.Step(kFrame);
    }
    // Catches a condition met by the last allowed frame.
    return done();
}

} // namespace testing_support

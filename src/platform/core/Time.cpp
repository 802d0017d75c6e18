/*
 * Forwards each call to the world that is current at that moment and keeps no time of its own. If
 * the current world changes between two calls, their readings come from different clocks, and a
 * time scale or target frame rate set here goes to the current world.
 */
#include "platform/core/Time.h"

#include "platform/core/World.h"

namespace engine {

float Time::DeltaTime() { return World::Current().DeltaTime(); }
float Time::UnscaledDeltaTime() { return World::Current().UnscaledDeltaTime(); }
double Time::GameTime() { return World::Current().GameTime(); }
double Time::RealTime() { return World::Current().RealTime(); }
double Time::FixedTime() { return World::Current().FixedTime(); }
float Time::FixedDeltaTime() { return World::Current().FixedDeltaTime(); }
float Time::TimeScale() { return World::Current().TimeScale(); }
void Time::SetTimeScale(float scale) { World::Current().SetTimeScale(scale); }
int Time::FrameCount() { return World::Current().FrameCount(); }
int Time::TargetFrameRate() { return World::Current().TargetFrameRate(); }
void Time::SetTargetFrameRate(int framesPerSecond) { World::Current().SetTargetFrameRate(framesPerSecond); }

} // namespace engine

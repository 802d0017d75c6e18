#pragma once

namespace engine {

// The clocks of the current world. Game time is scaled by the time scale; real time is not.
// Inside a fixed step, DeltaTime() is the fixed step (0.02 s).
class Time {
public:
    static float DeltaTime();
    static float UnscaledDeltaTime();
    static double GameTime();      // seconds of game time since start
    static double RealTime();      // seconds of real time since start
    static double FixedTime();     // game time at the current (or last) fixed step
    static float FixedDeltaTime(); // 0.02
    static float TimeScale();
    static void SetTimeScale(float scale);
    static int FrameCount();        // frames since start; 1 during the first frame
    static int TargetFrameRate();   // -1 when unset
    static void SetTargetFrameRate(int framesPerSecond);
};

} // namespace engine

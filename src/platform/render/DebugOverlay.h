#pragma once

#include <array>
#include <memory>
#include <string>

namespace engine {

class SdlWindow;
class World;

// The testers' tuning overlay (Dear ImGui), off until F1 toggles it: the frame rate and a
// graph of frame times, what the renderer drew, the post-processing values (through the
// scene's EditValues components when there are any, so that what a tester tunes is what the
// scene keeps, else the current effect directly), with a button that copies them as scene
// JSON, and the renderer's light and fog.
//
// Needs the window's GL context current from construction to destruction. Draw it after the
// world's frame and before the swap (WindowedRunner's afterFrame).
class DebugOverlay {
public:
    DebugOverlay(SdlWindow& window, World& world);
    ~DebugOverlay();
    DebugOverlay(const DebugOverlay&) = delete;
    DebugOverlay& operator=(const DebugOverlay&) = delete;

    // Sees an SDL event first (SdlEventPump's hook). True keeps it from the game: the toggle
    // key, and pointer or key input that lands on the overlay while it is shown.
    bool HandleEvent(const void* sdlEvent);
    bool Visible() const { return visible; }
    void SetVisible(bool value) { visible = value; }
    // Draws the overlay when it is shown, over the window's picture.
    void Draw();

    // What the last drawn panel looked like, in window points: the frame-time graph's size,
    // the panel's content width and how many labelled widgets ran past its right edge.
    struct PanelLayout {
        float graphWidth = 0.0f, graphHeight = 0.0f, contentWidth = 0.0f;
        int clippedLabels = 0;
    };
    const PanelLayout& LastPanelLayout() const { return layout; }

private:
    void DrawPanel();
    void DrawPostProcessing();
    void DrawLighting();

    SdlWindow& window;
    World& world;
    bool visible = false;
    bool initialised = false;
    std::array<float, 120> frameTimes{};
    int frameIndex = 0;
    float smoothedFps = 0.0f;
    std::string copied;
    PanelLayout layout;
    // Where the panel was drawn last, in window points, for deciding whose a press is.
    float panelMinX = 0.0f, panelMinY = 0.0f, panelMaxX = 0.0f, panelMaxY = 0.0f;
    bool OverPanel(float x, float y) const;
};

} // namespace engine

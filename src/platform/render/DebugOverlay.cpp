/*
 * Draws a tuning panel over the game with Dear ImGui and decides which input events the panel
 * keeps from the game. HandleEvent feeds the events to ImGui and tests them against the panel
 * rectangle that the last DrawPanel recorded. Draw runs once per frame: it always records the
 * frame time, and builds the panel only while it is visible. The widgets edit the scene's
 * post-processing components, or the effect itself when there are none, and the renderer's
 * settings in place.
 */
#include "platform/render/DebugOverlay.h"

#include "platform/Log.h"
#include "platform/core/World.h"
#include "platform/render/FontFile.h"
#include "platform/render/ImGuiFieldEditor.h"
#include "platform/render/ImGuiGles3.h"
#include "platform/render/JsonFieldWriter.h"
#include "platform/render/PostProcessing.h"
#include "platform/render/Renderer.h"
#include "platform/window/SdlWindow.h"

#include <SDL2/SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace engine {

namespace {

// The panel's title names this key too, so change both together.
constexpr SDL_Keycode kToggleKey = SDLK_F1;
// The scene component that carries post-processing values; found by its type name because
// it belongs to the game, which the engine does not know.
constexpr std::string_view kPostProcessingComponent = "EditValues";

// The slider ranges of the post-processing values that have one.
// The labels of the lighting widgets (DrawLighting).
constexpr const char* kLightingLabels[] = {"light direction", "light",       "sky ambient",  "ground ambient",
                                           "zenith",          "horizon",     "fog density",  "shadows",
                                           "shadow extent"};

// The width of the longest label the panel shows, in points at the current font.
float LabelColumnWidth() {
    // Measured on each call because the result depends on the current font; ImGui sets that in
    // NewFrame, so call this only while a frame is being built.
    float widest = 0.0f;
    for (const PostProcessingValue& value : PostProcessingValues())
        widest = std::max(widest, ImGui::CalcTextSize(value.name).x);
    for (const char* label : kLightingLabels)
        widest = std::max(widest, ImGui::CalcTextSize(label).x);
    return widest;
}

const ImGuiFieldEditor::Ranges& PostRanges() {
    // Built on first use and kept for the whole run, so the pointer handed to each field editor
    // stays valid. A value whose min is not below its max counts as having no range and is left
    // out.
    static const ImGuiFieldEditor::Ranges ranges = [] {
        ImGuiFieldEditor::Ranges byName;
        for (const PostProcessingValue& value : PostProcessingValues())
            if (value.min < value.max) byName.emplace(value.name, std::pair(value.min, value.max));
        return byName;
    }();
    return ranges;
}

// Where a pointer event happened, in window points; false for other events.
bool PointerPosition(const SDL_Event& e, SDL_Window* window, float& x, float& y) {
    switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        x = static_cast<float>(e.button.x);
        y = static_cast<float>(e.button.y);
        return true;
    case SDL_MOUSEMOTION:
        x = static_cast<float>(e.motion.x);
        y = static_cast<float>(e.motion.y);
        return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
        int w = 0, h = 0;
        // SDL gives finger positions as fractions of the window, so 0.5 in a window 800 points
        // wide becomes 400.
        SDL_GetWindowSize(window, &w, &h);
        x = e.tfinger.x * static_cast<float>(w);
        y = e.tfinger.y * static_cast<float>(h);
        return true;
    }
    default:
        // x and y are left untouched here, so the caller must check the result before using them.
        return false;
    }
}

} // namespace

DebugOverlay::DebugOverlay(SdlWindow& window, World& world) : window(window), world(world) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // no imgui.ini beside the player's working directory
    ImGui::StyleColorsDark();
    ImGui::GetStyle().WindowRounding = 6.0f;
    ImGui::GetStyle().Alpha = 0.94f;
    // The system's DejaVu Sans where it is installed (the game ships only its baked atlas),
    // else Dear ImGui's own built-in font.
    if (auto font = FindFontFile("Fonts/DejaVuSans.ttf"))
        io.Fonts->AddFontFromFileTTF(font->c_str(), 15.0f);
    else
        io.Fonts->AddFontDefault();
    // Both backends attach to the ImGui context, so it must have been created by now.
    ImGui_ImplSDL2_InitForOpenGL(static_cast<SDL_Window*>(window.NativeHandle()), window.GlContext());
    // Draw builds no panel while this is false.
    initialised = ImGuiGles3_Init();
}

DebugOverlay::~DebugOverlay() {
    // Taken down in the reverse order of the constructor; the backends need the context while they
    // shut down.
    ImGuiGles3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

// Returns true when the overlay keeps the event and false when the game should have it too.
bool DebugOverlay::HandleEvent(const void* sdlEvent) {
    const auto* event = static_cast<const SDL_Event*>(sdlEvent);
    if (event->type == SDL_KEYDOWN && event->key.keysym.sym == kToggleKey) {
        // Key repeats are swallowed without toggling, so holding the key down does not make the
        // panel flicker.
        if (event->key.repeat == 0) visible = !visible;
        return true;
    }
    // ImGui gets the events even while the panel is hidden, so that it does not miss the release
    // of a key or button and believe it is still held.
    ImGui_ImplSDL2_ProcessEvent(event);
    if (!visible) return false;
    const ImGuiIO& io = ImGui::GetIO();
    float x = 0.0f, y = 0.0f;
    // A press on the panel is the overlay's even before Dear ImGui has seen the pointer
    // there; one that starts a drag on it stays with it wherever the pointer goes.
    if (PointerPosition(*event, static_cast<SDL_Window*>(window.NativeHandle()), x, y))
        return OverPanel(x, y) || io.WantCaptureMouse;
    // PointerPosition does not cover wheel events, so here ImGui's own view of where the pointer
    // is decides.
    if (event->type == SDL_MOUSEWHEEL) return io.WantCaptureMouse;
    // Escape always reaches the game, so that quitting works with the overlay open.
    if ((event->type == SDL_KEYDOWN || event->type == SDL_KEYUP || event->type == SDL_TEXTINPUT) &&
        io.WantCaptureKeyboard && !(event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_ESCAPE))
        return true;
    return false;
}

bool DebugOverlay::OverPanel(float x, float y) const {
    // The right and bottom edges are outside. The bounds are those of the last drawn panel, so a
    // moved window is matched from its next drawing on.
    return x >= panelMinX && x < panelMaxX && y >= panelMinY && y < panelMaxY;
}

void DebugOverlay::Draw() {
    const float dt = world.UnscaledDeltaTime();
    // Recorded before the visibility test, so the graph already has a history when the panel
    // opens. After the write frameIndex points at the oldest entry, which is where the graph
    // starts.
    frameTimes[static_cast<size_t>(frameIndex)] = dt * 1000.0f;
    frameIndex = (frameIndex + 1) % static_cast<int>(frameTimes.size());
    // The first usable frame sets the rate outright; later ones count for 5 percent. From 60 fps,
    // a single 50 ms frame gives 57 + 1 = 58. A zero dt is skipped to avoid dividing by it.
    if (dt > 0.0f) smoothedFps = smoothedFps > 0.0f ? smoothedFps * 0.95f + 0.05f / dt : 1.0f / dt;
    if (!visible || !initialised) return;
    // The order matters: both backends prepare their part before ImGui starts the frame, and the
    // draw data exists only after Render.
    ImGuiGles3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    DrawPanel();
    ImGui::Render();
    ImGuiGles3_RenderDrawData(ImGui::GetDrawData());
}

void DebugOverlay::DrawPanel() {
    ImGui::SetNextWindowPos(ImVec2(8.0f, 8.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(360.0f, 520.0f), ImGuiCond_FirstUseEver);
    const bool open = ImGui::Begin("Tuning (F1)", &visible);
    const ImVec2 position = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    // Taken before the early return, so a collapsed panel still catches presses on its title bar.
    panelMinX = position.x;
    panelMinY = position.y;
    panelMaxX = position.x + size.x;
    panelMaxY = position.y + size.y;
    if (!open) {
        // ImGui requires End after every Begin, even when Begin returns false.
        ImGui::End();
        return;
    }
    // The newest entry lies just before frameIndex. Adding the size first keeps the index from
    // going negative: at frameIndex 0 it wraps to the last entry.
    const float last = frameTimes[static_cast<size_t>((frameIndex + static_cast<int>(frameTimes.size()) - 1) %
                                                      static_cast<int>(frameTimes.size()))];
    ImGui::Text("%.0f fps  (%.2f ms this frame)", static_cast<double>(smoothedFps),
                static_cast<double>(last));
    // Starts from zero each frame, because the sections below add their clipped labels to the
    // count.
    layout = {};
    layout.contentWidth = ImGui::GetContentRegionAvail().x;
    // The graph's width is given in points: this ImGui version draws a negative width as a
    // one-point sliver instead of "all but".
    ImGui::PlotLines("##frames", frameTimes.data(), static_cast<int>(frameTimes.size()), frameIndex,
                     "frame ms", 0.0f, 40.0f, ImVec2(layout.contentWidth, 50.0f));
    layout.graphWidth = ImGui::GetItemRectSize().x;
    layout.graphHeight = ImGui::GetItemRectSize().y;
    // The widgets leave room on their right for the longest label.
    ImGui::PushItemWidth(-(LabelColumnWidth() + ImGui::GetStyle().ItemInnerSpacing.x));
    if (Renderer* renderer = Renderer::Find()) {
        const Renderer::Stats& s = renderer->LastFrame();
        ImGui::TextWrapped("drawn: %d meshes, %d shadow casters, %d particles, %d UI quads", s.meshDraws,
                           s.shadowDraws, s.particles, s.uiQuads);
    }
    if (ImGui::CollapsingHeader("Post-processing", ImGuiTreeNodeFlags_DefaultOpen)) DrawPostProcessing();
    if (ImGui::CollapsingHeader("Light and fog", ImGuiTreeNodeFlags_DefaultOpen)) DrawLighting();
    ImGui::PopItemWidth();
    ImGui::End();
}

void DebugOverlay::DrawPostProcessing() {
    std::vector<Component*> holders;
    // The holders are collected first, so that no component is edited or called while the walk
    // over the objects is running.
    world.ForEachObject(true, [&](GameObject& object) {
        for (const auto& c : object.Components())
            if (c->IsAlive() && c->TypeName() == kPostProcessingComponent) holders.push_back(c.get());
    });
    JsonFieldWriter json;
    if (!holders.empty()) {
        for (Component* holder : holders) {
            // Two holders show the same labels; the address as ID keeps ImGui from mixing up their
            // widgets.
            ImGui::PushID(holder);
            ImGui::TextDisabled("%s on %s", holder->TypeName(), holder->GetGameObject().Name().c_str());
            ImGuiFieldEditor editor(&PostRanges());
            holder->Describe(editor);
            layout.clippedLabels += editor.ClippedItems();
            // The edit only changed the component's fields; this call lets the component act on
            // them, and is made only in frames with a change.
            if (editor.Changed()) holder->InvokeNamed("UpdateSettings");
            ImGui::PopID();
        }
        // With several holders only the first one's values can be copied. They are read after the
        // editing, so this frame's changes are included.
        holders.front()->Describe(json);
    } else if (PostProcessing* effect = PostProcessing::Current()) {
        // TextDisabled does not wrap, so wrapped text is given the disabled colour by hand.
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
        ImGui::TextWrapped("No %s in the scene: editing the effect directly",
                           kPostProcessingComponent.data());
        ImGui::PopStyleColor();
        ImGuiFieldEditor editor(&PostRanges());
        effect->settings.Describe(editor);
        layout.clippedLabels += editor.ClippedItems();
        // Recreated only after a change, not on every frame the panel is open.
        if (editor.Changed()) effect->Recreate();
        effect->settings.Describe(json);
    } else {
        ImGui::TextDisabled("No post-processing effect in this run");
        // There are no values to copy, so the button below is left out.
        return;
    }
    if (ImGui::Button("Copy as scene JSON")) {
        copied = json.Text();
        ImGui::SetClipboardText(copied.c_str());
        Log::Write("Tuning: post-processing fields\n" + copied);
    }
}

void DebugOverlay::DrawLighting() {
    Renderer* renderer = Renderer::Find();
    if (!renderer) return;
    // A reference, so the widgets write straight into the renderer's settings and need no apply
    // step.
    RenderSettings& s = renderer->Settings();
    // Must wrap each widget directly, since the clipping test looks at the last item drawn. It
    // passes the widget's result through, which only the light direction needs.
    auto checked = [this](bool changed) {
        layout.clippedLabels += ImGuiFieldEditor::LastItemClipped() ? 1 : 0;
        return changed;
    };
    if (checked(ImGui::DragFloat3("light direction", &s.lightDirection.x, 0.01f))) {
        // Dragging all three components to about zero leaves no direction to normalise, so the
        // light then points straight down.
        if (glm::length(s.lightDirection) < 1e-3f) s.lightDirection = {0.0f, -1.0f, 0.0f};
        s.lightDirection = glm::normalize(s.lightDirection);
    }
    // The HDR flag lets the light's components go above 1; the colours below are edited without
    // it.
    checked(ImGui::ColorEdit3("light", &s.lightColor.x, ImGuiColorEditFlags_Float | ImGuiColorEditFlags_HDR));
    checked(ImGui::ColorEdit3("sky ambient", &s.skyAmbient.x, ImGuiColorEditFlags_Float));
    checked(ImGui::ColorEdit3("ground ambient", &s.groundAmbient.x, ImGuiColorEditFlags_Float));
    checked(ImGui::ColorEdit3("zenith", &s.skyZenith.x, ImGuiColorEditFlags_Float));
    checked(ImGui::ColorEdit3("horizon", &s.skyHorizon.x, ImGuiColorEditFlags_Float));
    checked(ImGui::SliderFloat("fog density", &s.fogDensity, 0.0f, 0.05f));
    checked(ImGui::Checkbox("shadows", &s.shadows));
    checked(ImGui::SliderFloat("shadow extent", &s.shadowExtent, 5.0f, 60.0f));
}

} // namespace engine

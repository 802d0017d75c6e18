#pragma once

// A Dear ImGui renderer for OpenGL ES 3.0: the packaged OpenGL 3 backend loads desktop GL
// through its own loader, which an ES context does not offer. The same four entry points as
// Dear ImGui's backends. Internal to the renderer.

struct ImDrawData;

namespace engine {

bool ImGuiGles3_Init();
void ImGuiGles3_Shutdown();
// Makes the font texture on the first frame.
void ImGuiGles3_NewFrame();
// Draws into the window's framebuffer.
void ImGuiGles3_RenderDrawData(ImDrawData* data);

} // namespace engine

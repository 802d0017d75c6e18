/*
 * Draws ImGui's triangle lists with one program, one vertex array and two buffers that are
 * refilled for each list, all held in one state object. Init makes the buffers and needs current
 * GL and ImGui contexts; NewFrame must have built the program and font texture before
 * RenderDrawData draws. While the state is null, NewFrame, RenderDrawData and Shutdown return at
 * once, which is how the overlay stays off after a shader failure.
 */
#include "platform/render/ImGuiGles3.h"

#include "platform/Log.h"
#include "platform/render/GlProgram.h"

#include <imgui.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace engine {

namespace {

constexpr const char* kVertex = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_projection;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
}
)";

constexpr const char* kFragment = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 o_color;
void main() { o_color = v_color * texture(u_texture, v_uv); }
)";

struct State {
    GlProgram program;
    // A nonzero font also marks the first-frame work as done.
    GLuint vao = 0, vbo = 0, ibo = 0, font = 0;
};
// Resetting this runs the program's destructor, so Shutdown needs the GL context to be still
// current.
std::unique_ptr<State> state;

} // namespace

bool ImGuiGles3_Init() {
    state = std::make_unique<State>();
    glGenVertexArrays(1, &state->vao);
    glGenBuffers(1, &state->vbo);
    glGenBuffers(1, &state->ibo);
    glBindVertexArray(state->vao);
    // Each attribute pointer remembers the buffer bound at the time of the call, so the vertex
    // buffer is bound before them. The vertex array keeps the layout, and drawing only has to bind
    // it.
    glBindBuffer(GL_ARRAY_BUFFER, state->vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(IM_OFFSETOF(ImDrawVert, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(IM_OFFSETOF(ImDrawVert, uv)));
    glEnableVertexAttribArray(2);
    // Normalised, so the four colour bytes reach the shader as 0 to 1: 255 becomes 1.0 and 51
    // becomes 0.2.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                          reinterpret_cast<void*>(IM_OFFSETOF(ImDrawVert, col)));
    glBindVertexArray(0);
    ImGui::GetIO().BackendRendererName = "handoff_gles3";
    return true;
}

void ImGuiGles3_Shutdown() {
    if (!state) return;
    glDeleteVertexArrays(1, &state->vao);
    glDeleteBuffers(1, &state->vbo);
    glDeleteBuffers(1, &state->ibo);
    if (state->font) glDeleteTextures(1, &state->font);
    // The atlas must not keep the id of a texture that no longer exists.
    ImGui::GetIO().Fonts->SetTexID(nullptr);
    state.reset();
}

void ImGuiGles3_NewFrame() {
    if (!state || state->font) return;
    // The program and the font atlas are made when the overlay is first shown: a run that never
    // opens it compiles and bakes nothing for it.
    try {
        state->program.Build("debug overlay", kVertex, kFragment);
    } catch (const std::exception& e) {
        Log::Write(std::string("Debug overlay: ") + e.what() + "; it stays hidden");
        // Dropping the state makes later frames return at the top instead of compiling the failing
        // shader again each time.
        ImGuiGles3_Shutdown();
        return;
    }
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // The pixels belong to the atlas and are not freed here; the upload below copies them.
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    state->font =
        CreateTexture2D(w, h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, pixels, GL_LINEAR, GL_CLAMP_TO_EDGE);
    // The GL id travels inside ImGui's texture handle, and the draw loop casts it back the same
    // way.
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(state->font)));
}

void ImGuiGles3_RenderDrawData(ImDrawData* data) {
    if (!state || !data) return;
    // ImGui lays out in display units and GL works in pixels: 1280 x 720 at scale 2 gives a 2560 x
    // 1440 viewport. A window of no size leaves nothing to draw.
    const int width = static_cast<int>(data->DisplaySize.x * data->FramebufferScale.x);
    const int height = static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y);
    if (width <= 0 || height <= 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has its own factors so that an opaque background stays opaque: 0.5 over 1 gives 0.5 +
    // 1 * 0.5 = 1, where the colour factors would give 0.25 + 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    const float l = data->DisplayPos.x, r = data->DisplayPos.x + data->DisplaySize.x;
    const float t = data->DisplayPos.y, b = data->DisplayPos.y + data->DisplaySize.y;
    // Bottom is the larger y, because ImGui's y grows downwards and clip space's grows upwards.
    const glm::mat4 projection = glm::ortho(l, r, b, t);
    state->program.Use();
    state->program.Set("u_projection", projection);
    state->program.Set("u_texture", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(state->vao);
    glBindBuffer(GL_ARRAY_BUFFER, state->vbo);
    // The index buffer binding is stored in the vertex array, so it has to follow the binding of
    // that array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, state->ibo);
    const ImVec2 clipOffset = data->DisplayPos;
    const ImVec2 clipScale = data->FramebufferScale;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        // Indices count from the start of their own list's vertices, so both buffers are refilled
        // before the list's commands run.
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list->VtxBuffer.Size) *
                         static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
                     list->VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list->IdxBuffer.Size) *
                         static_cast<GLsizeiptr>(sizeof(ImDrawIdx)),
                     list->IdxBuffer.Data, GL_STREAM_DRAW);
        for (int i = 0; i < list->CmdBuffer.Size; ++i) {
            const ImDrawCmd& cmd = list->CmdBuffer[i];
            if (cmd.UserCallback) {
                cmd.UserCallback(list, &cmd);
                continue;
            }
            // Clip rectangles come in display units; taking off the display's origin and scaling
            // gives pixels from the top left.
            const ImVec2 clipMin((cmd.ClipRect.x - clipOffset.x) * clipScale.x,
                                 (cmd.ClipRect.y - clipOffset.y) * clipScale.y);
            const ImVec2 clipMax((cmd.ClipRect.z - clipOffset.x) * clipScale.x,
                                 (cmd.ClipRect.w - clipOffset.y) * clipScale.y);
            // An empty rectangle shows nothing, and a negative size would be a GL error in
            // glScissor.
            if (clipMax.x <= clipMin.x || clipMax.y <= clipMin.y) continue;
            // GL measures the scissor box from the bottom: with a height of 720, a clip from y 100
            // to 300 starts at 720 - 300 = 420 and is 200 high.
            glScissor(static_cast<int>(clipMin.x), static_cast<int>(static_cast<float>(height) - clipMax.y),
                      static_cast<int>(clipMax.x - clipMin.x), static_cast<int>(clipMax.y - clipMin.y));
            glBindTexture(GL_TEXTURE_2D,
                          static_cast<GLuint>(reinterpret_cast<std::intptr_t>(cmd.GetTexID())));
            // Vertex offsets stay 0: the backend does not announce RendererHasVtxOffset, which
            // ES 3.0 could not honour (no base-vertex draws).
            glDrawElements(
                GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                reinterpret_cast<void*>(static_cast<std::intptr_t>(cmd.IdxOffset * sizeof(ImDrawIdx))));
        }
    }
    // Left on, the last command's scissor box would also limit later draws and clears.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

} // namespace engine

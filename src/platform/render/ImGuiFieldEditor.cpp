/*
 * Draws one ImGui widget or text line for each field it is handed, editing the value in place.
 * Every editing widget adds to two running results: whether something changed, and how many
 * widgets overran the content width. Both start fresh only with a new editor object.
 */
#include "platform/render/ImGuiFieldEditor.h"

#include <imgui.h>
#include <imgui_stdlib.h>

namespace engine {

// The content edge is relative to the window while the item's is in screen coordinates, hence the
// added window position. It reads ImGui's last item, so it must directly follow the widget it asks
// about.
bool ImGuiFieldEditor::LastItemClipped() {
    // Half a point of slack for rounding.
    return ImGui::GetItemRectMax().x > ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x + 0.5f;
}

// The |= keeps an earlier field's change and, unlike ||, still draws the widget once something has
// changed.
void ImGuiFieldEditor::Field(const char* name, bool& value) {
    changed |= ImGui::Checkbox(name, &value);
    Check();
}

void ImGuiFieldEditor::Field(const char* name, int& value) {
    changed |= ImGui::DragInt(name, &value);
    Check();
}

void ImGuiFieldEditor::Field(const char* name, float& value) {
    if (ranges)
        if (auto it = ranges->find(name); it != ranges->end()) {
            changed |= ImGui::SliderFloat(name, &value, it->second.first, it->second.second);
            Check();
            return;
        }
    changed |= ImGui::DragFloat(name, &value, 0.01f);
    Check();
}

void ImGuiFieldEditor::Field(const char* name, std::string& value) {
    // Reports a change when Enter is pressed, not at each keystroke.
    changed |= ImGui::InputText(name, &value, ImGuiInputTextFlags_EnterReturnsTrue);
    Check();
}

void ImGuiFieldEditor::Field(const char* name, glm::vec2& value) {
    changed |= ImGui::DragFloat2(name, &value.x, 0.01f);
    Check();
}

void ImGuiFieldEditor::Field(const char* name, glm::vec3& value) {
    changed |= ImGui::DragFloat3(name, &value.x, 0.01f);
    Check();
}

void ImGuiFieldEditor::Field(const char* name, glm::vec4& value) {
    // The HDR flag lets components go above 1, and the float flag shows them as fractions instead
    // of 0 to 255.
    changed |= ImGui::ColorEdit4(name, &value.x, ImGuiColorEditFlags_Float | ImGuiColorEditFlags_HDR);
    Check();
}

void ImGuiFieldEditor::Field(const char* name, std::vector<int>&) {
    ImGui::TextDisabled("%s (list)", name);
}
void ImGuiFieldEditor::Field(const char* name, std::vector<float>&) {
    ImGui::TextDisabled("%s (list)", name);
}
void ImGuiFieldEditor::Field(const char* name, std::vector<std::string>&) {
    ImGui::TextDisabled("%s (list)", name);
}
void ImGuiFieldEditor::Field(const char* name, std::vector<glm::vec3>&) {
    ImGui::TextDisabled("%s (list)", name);
}
void ImGuiFieldEditor::Field(const char* name, std::vector<glm::vec4>&) {
    ImGui::TextDisabled("%s (list)", name);
}

void ImGuiFieldEditor::Reference(const char* name, RefBinder binder) {
    // An unset binder and one that returns null both read as "none".
    GameObject* target = binder.target ? binder.target() : nullptr;
    ImGui::TextDisabled("%s: %s", name, target ? target->Name().c_str() : "none");
}

void ImGuiFieldEditor::ReferenceList(const char* name, RefListBinder) {
    ImGui::TextDisabled("%s (references)", name);
}

void ImGuiFieldEditor::Record(const char* name, const std::function<void()>& describe) {
    // A closed node skips its fields altogether, so they add nothing to the clipped count. TreePop
    // belongs only to a node that reported itself open.
    if (ImGui::TreeNode(name)) {
        describe();
        ImGui::TreePop();
    }
}

void ImGuiFieldEditor::RecordList(const char* name, const std::function<size_t()>&,
                                  const std::function<void(size_t)>&, const std::function<void(size_t)>&) {
    ImGui::TextDisabled("%s (records)", name);
}

} // namespace engine

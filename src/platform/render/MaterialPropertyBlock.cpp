/*
 * Keeps colours by name and moves them to and from the numbered slots of renderers. Reading turns
 * each overridden slot into a name through ColorName; writing turns names back through ColorSlot
 * and passes over those that give 0. Both directions merge with what is there, so a block that
 * should mirror one renderer alone has to be cleared before ReadFrom.
 */
#include "platform/render/MaterialPropertyBlock.h"

#include "platform/core/GameObject.h"
#include "platform/render/MeshRenderer.h"

namespace engine {

void MaterialPropertyBlock::SetColor(std::string_view name, const glm::vec4& colour) {
    auto it = colours.find(name);
    // The lookup works on the view itself; a string is built just for a new name.
    if (it == colours.end())
        colours.emplace(std::string(name), colour);
    else
        it->second = colour;
}

std::optional<glm::vec4> MaterialPropertyBlock::GetColor(std::string_view name) const {
    auto it = colours.find(name);
    if (it == colours.end()) return std::nullopt;
    return it->second;
}

int MaterialPropertyBlock::ColorSlot(std::string_view name) {
    constexpr std::string_view prefix = "_Color";
    // "_Color4" passes and gives '4' - '0' = 4. "_Color10" fails on its length and "_Color0" on
    // its digit, so both give 0.
    if (name.size() != prefix.size() + 1 || name.substr(0, prefix.size()) != prefix) return 0;
    const char digit = name.back();
    return digit >= '1' && digit <= '9' ? digit - '0' : 0;
}

std::string MaterialPropertyBlock::ColorName(int slot) {
    return "_Color" + std::to_string(slot);
}

void MaterialPropertyBlock::ReadFrom(const MeshRenderer& renderer) {
    for (int slot = 1; slot <= 9; ++slot)
        if (renderer.HasColorOverride(slot))
            SetColor(ColorName(slot), renderer.ColorFor(slot, glm::vec4(0.0f)));
}

void MaterialPropertyBlock::WriteTo(MeshRenderer& renderer) const {
    for (const auto& [name, colour] : colours)
        if (int slot = ColorSlot(name)) renderer.SetColor(slot, colour);
}

void MaterialPropertyBlock::ReadFrom(const ModelInstance& model) {
    // The model's renderers sit on the nodes it built under its object; they all carry the
    // same overrides, so the first one speaks for the model.
    if (MeshRenderer* first = model.GetGameObject().GetComponentInChildren<MeshRenderer>(true))
        ReadFrom(*first);
}

void MaterialPropertyBlock::WriteTo(ModelInstance& model) const {
    for (const auto& [name, colour] : colours)
        if (int slot = ColorSlot(name)) model.SetColor(slot, colour);
}

} // namespace engine

#pragma once

#include "platform/core/Math.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class MeshRenderer;
class ModelInstance;

// Named colour overrides for one renderer, kept apart from the shared material. The
// renderer's shader reads "_Color1" .. "_Color9"; other names are kept in the block (so a
// read-modify-write keeps them) but nothing draws with them.
class MaterialPropertyBlock {
public:
    void SetColor(std::string_view name, const glm::vec4& colour);
    std::optional<glm::vec4> GetColor(std::string_view name) const;
    bool HasColor(std::string_view name) const { return GetColor(name).has_value(); }
    void Clear() { colours.clear(); }
    bool IsEmpty() const { return colours.empty(); }
    const std::map<std::string, glm::vec4, std::less<>>& Colors() const { return colours; }

    // The slot (1..9) of a shader colour name "_Color1" .. "_Color9", or 0 for any other name.
    static int ColorSlot(std::string_view name);
    static std::string ColorName(int slot);

    // Copies the renderer's current overrides into the block: each overridden slot becomes
    // its "_ColorN"; names the renderer does not know are left as they are.
    void ReadFrom(const MeshRenderer& renderer);
    // Writes every "_ColorN" of the block to the renderer. Slots the block does not name keep
    // their overrides.
    void WriteTo(MeshRenderer& renderer) const;
    // A whole model: reads from the first renderer the model built, writes to all of them.
    void ReadFrom(const ModelInstance& model);
    void WriteTo(ModelInstance& model) const;

private:
    std::map<std::string, glm::vec4, std::less<>> colours;
};

} // namespace engine

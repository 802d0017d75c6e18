/*
 * Stores per-renderer colour overrides and builds a model's node tree as game objects. Awake runs
 * Build, which loads the shared asset, walks its nodes and adds a MeshRenderer where a node has a
 * mesh. The renderers added are remembered as Refs, and SetColor and SetPattern on the model pass
 * their values on to those still alive.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/Log.h"
#include "platform/core/World.h"
#include "platform/render/ModelAsset.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(MeshRenderer);
ENGINE_REGISTER_COMPONENT(ModelInstance);

void MeshRenderer::SetColor(int slot, const glm::vec4& colour) {
    if (slot < 1 || slot > 9) return;
    // Slots count from 1 and the arrays from 0, so slot 1 lives at index 0. The flag marks the
    // colour as valid, which lets black or fully transparent be an override too.
    overrides[static_cast<size_t>(slot - 1)] = colour;
    overridden[static_cast<size_t>(slot - 1)] = true;
}

void MeshRenderer::ClearColor(int slot) {
    if (slot >= 1 && slot <= 9) overridden[static_cast<size_t>(slot - 1)] = false;
}

bool MeshRenderer::HasColorOverride(int slot) const {
    return slot >= 1 && slot <= 9 && overridden[static_cast<size_t>(slot - 1)];
}

glm::vec4 MeshRenderer::ColorFor(int slot, const glm::vec4& fallback) const {
    return HasColorOverride(slot) ? overrides[static_cast<size_t>(slot - 1)] : fallback;
}

void ModelInstance::Describe(FieldVisitor& visitor) {
    visitor.Field("model", modelPath);
    visitor.Field("colors", colors);
}

void ModelInstance::Awake() { Build(); }

void ModelInstance::SetColor(int slot, const glm::vec4& colour) {
    for (auto& r : renderers)
        if (MeshRenderer* renderer = r.Get()) renderer->SetColor(slot, colour);
}

void ModelInstance::SetPattern(const SurfacePattern& pattern) {
    for (auto& r : renderers)
        if (MeshRenderer* renderer = r.Get()) renderer->SetPattern(pattern);
}

void ModelInstance::Build() {
    if (modelPath.empty()) return;
    model = ModelAsset::Load(modelPath);
    if (!model) return; // the loader logged the file and the reason
    World& world = World::Current();
    std::vector<Transform*> nodes(model->nodes.size(), nullptr);
    for (size_t i = 0; i < model->nodes.size(); ++i) {
        const ModelNode& node = model->nodes[i];
        // The asset lists parents before their children, so the parent's entry in nodes is already
        // filled. Roots hang under this object.
        Transform& parent = node.parent >= 0 ? *nodes[static_cast<size_t>(node.parent)] : GetTransform();
        Transform* existing = parent.Find(node.name);
        Transform* t = existing;
        if (!t) {
            GameObject& object = world.CreateObject(node.name, GetGameObject().GetScene());
            object.SetLayer(GetGameObject().Layer());
            t = &object.GetTransform();
            t->SetParent(&parent, false);
            t->SetLocalPosition(node.position);
            t->SetLocalRotation(node.rotation);
            t->SetLocalScale(node.scale);
        }
        nodes[i] = t;
        // A reused object that already has a MeshRenderer keeps it untouched.
        if (node.mesh >= 0 && !t->GetGameObject().GetComponent<MeshRenderer>()) {
            auto& renderer = t->GetGameObject().AddComponent<MeshRenderer>();
            renderer.model = model;
            renderer.meshIndex = node.mesh;
            // colors[0] goes to slot 1 and colors[8] to slot 9; further entries are ignored.
            for (size_t slot = 0; slot < colors.size() && slot < 9; ++slot)
                renderer.SetColor(static_cast<int>(slot) + 1, colors[slot]);
            renderers.emplace_back(renderer);
        }
    }
}

} // namespace engine

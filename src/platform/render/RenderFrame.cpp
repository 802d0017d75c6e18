/*
 * Flattens the world into one list per kind of drawable, plus the camera's view, for a single
 * frame. GatherScene empties the frame, then sorts each enabled, live component into its list by
 * its dynamic type. The lists borrow pointers to components, so a frame must not be used after
 * those are destroyed.
 */
#include "platform/render/RenderFrame.h"

#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/CourseRenderer.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ModelAsset.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/render/RingRenderer.h"

namespace engine {

// Leaves `view` and `time` as they were: without a camera, `view` still holds an earlier frame's,
// so check `hasCamera` first.
void SceneFrame::Clear() {
    hasCamera = false;
    meshes.clear();
    courses.clear();
    rings.clear();
    lines.clear();
    particles.clear();
}

SceneView ViewOf(const Camera& camera) {
    SceneView v;
    v.view = camera.ViewMatrix();
    v.projection = camera.ProjectionMatrix();
    // The view matrix stands on the right because it applies to a point first.
    v.viewProjection = v.projection * v.view;
    const Transform& t = camera.GetTransform();
    v.position = t.Position();
    v.forward = t.Forward();
    v.right = t.Right();
    v.up = t.Up();
    v.farPlane = camera.FarClipPlane();
    return v;
}

// A mesh needs a model and an index within it: with 3 meshes, 0 to 2 are listed, -1 and 3 are
// skipped.
void GatherScene(World& world, SceneFrame& frame) {
    frame.Clear();
    frame.time = static_cast<float>(world.GameTime());
    world.ForEachObject(false, [&](GameObject& object) {
        for (const auto& component : object.Components()) {
            Component* c = component.get();
            if (!c->Enabled() || !c->IsAlive()) continue;
            if (auto* mesh = dynamic_cast<MeshRenderer*>(c)) {
                if (mesh->model && mesh->meshIndex >= 0 &&
                    mesh->meshIndex < static_cast<int>(mesh->model->meshes.size()))
                    frame.meshes.push_back({mesh, object.GetTransform().LocalToWorldMatrix()});
            } else if (auto* particles = dynamic_cast<ParticleEmitter*>(c)) {
                if (particles->ParticleCount() > 0) frame.particles.push_back(particles);
            } else if (auto* line = dynamic_cast<LineRenderer*>(c)) {
                frame.lines.push_back(line);
            } else if (auto* ring = dynamic_cast<RingRenderer*>(c)) {
                frame.rings.push_back(ring);
            } else if (auto* course = dynamic_cast<CourseRenderer*>(c)) {
                frame.courses.push_back(course);
            } else if (auto* camera = dynamic_cast<Camera*>(c); camera && !frame.hasCamera) {
                // Set at the first camera met, so later ones fail the test above.
                frame.hasCamera = true;
                frame.view = ViewOf(*camera);
            }
        }
    });
}

} // namespace engine

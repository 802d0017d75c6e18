/*
 * Holds the two end points of a line behind index checks, and passes them with the line's style
 * values through a FieldVisitor.
 */
#include "platform/render/LineRenderer.h"

#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

#include <vector>

namespace engine {

ENGINE_REGISTER_COMPONENT(LineRenderer);

void LineRenderer::SetPosition(int index, const glm::vec3& position) {
    if (index >= 0 && index < kPositionCount) positions[static_cast<size_t>(index)] = position;
}

glm::vec3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= kPositionCount) return glm::vec3(0.0f);
    return positions[static_cast<size_t>(index)];
}

void LineRenderer::Describe(FieldVisitor& visitor) {
    // The points travel as a vector that starts with the current ends, and the copy back stops at
    // the shorter of the two: a list of three fills both ends and its third point is dropped.
    std::vector<glm::vec3> points(positions.begin(), positions.end());
    visitor.Field("positions", points);
    // A file may list fewer points than the line has; the missing ones stay where they were.
    for (size_t i = 0; i < points.size() && i < positions.size(); ++i)
        positions[i] = points[i];
    visitor.Field("width", width);
    visitor.Field("color", color);
    visitor.Field("dashLength", dashLength);
    visitor.Field("gapLength", gapLength);
    visitor.Field("scrollSpeed", scrollSpeed);
}

} // namespace engine

/*
 * Stores two points behind a checked index, so a bad index throws before the array is touched, and
 * hands width and color, but not the points, to a FieldVisitor.
 */
#include "game/TwoPointLine.h"

#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

#include <stdexcept>
#include <string>

namespace handoff {

ENGINE_REGISTER_COMPONENT(TwoPointLine);

namespace {

size_t CheckedIndex(int index) {
    // Tested while still signed: cast first, -1 would become a huge size_t.
    if (index < 0 || index > 1) throw std::out_of_range("a two-point line has no point " + std::to_string(index));
    return static_cast<size_t>(index);
}

} // namespace

void TwoPointLine::SetPosition(int index, const glm::vec3& position) { points[CheckedIndex(index)] = position; }

glm::vec3 TwoPointLine::GetPosition(int index) const { return points[CheckedIndex(index)]; }

void TwoPointLine::Describe(engine::FieldVisitor& visitor) {
    visitor.Field("width", width);
    visitor.Field("color", color);
}

} // namespace handoff

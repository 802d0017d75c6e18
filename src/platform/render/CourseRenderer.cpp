/*
 * Registers the component and hands its nine public fields to a visitor by name; it is data alone,
 * so a new field needs a line in Describe before a visitor can reach it.
 */
#include "platform/render/CourseRenderer.h"

#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(CourseRenderer);

void CourseRenderer::Describe(FieldVisitor& visitor) {
    visitor.Field("size", size);
    visitor.Field("stripeLength", stripeLength);
    visitor.Field("grassColor", grassColor);
    visitor.Field("grassColor2", grassColor2);
    visitor.Field("lineColor", lineColor);
    visitor.Field("lineWidth", lineWidth);
    visitor.Field("lineSpacing", lineSpacing);
    visitor.Field("surroundColor", surroundColor);
    visitor.Field("surroundSize", surroundSize);
}

} // namespace engine

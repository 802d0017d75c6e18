/*
 * Registers the ring component and passes its six fields to a visitor under fixed names; scene
 * files use these names, so renaming one breaks them.
 */
#include "platform/render/RingRenderer.h"

#include "platform/resources/ComponentRegistry.h"
#include "platform/resources/FieldVisitor.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(RingRenderer);

void RingRenderer::Describe(FieldVisitor& visitor) {
    visitor.Field("radius", radius);
    visitor.Field("thickness", thickness);
    visitor.Field("color", color);
    visitor.Field("fill", fill);
    visitor.Field("pulseSpeed", pulseSpeed);
    visitor.Field("pulseScale", pulseScale);
}

} // namespace engine
